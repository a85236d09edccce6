#pragma once
// The five windows of a run, made by createWindowSet() in their fixed order. Each window is
// handed the others it works with when it is made; nothing reaches a window any other way.
class ToolsWindow;
class ViewerWindow;
class InternetWindow;
class NetworkWindow;
class HelpWindow;
class Show;

struct WindowSet {
    Show* show = nullptr; // the show the tools window and the viewer share
    ToolsWindow* tools = nullptr;
    ViewerWindow* viewer = nullptr;
    InternetWindow* internet = nullptr;
    NetworkWindow* network = nullptr;
    HelpWindow* help = nullptr;
};
