#pragma once
// The network window: find peers on the local network and send them the staged picture.
#include "platform/widgets/AppWindow.h"

class NetworkWindow : public AppWindow {
    Q_OBJECT
public:
    NetworkWindow();
};
