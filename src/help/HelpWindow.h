#pragma once
// The help window: a fixed, centred help text that grows a step with each click.
#include "app/Windows.h"
#include "platform/widgets/AppWindow.h"
#include "platform/widgets/Memo.h"

class HelpWindow : public AppWindow {
    Q_OBJECT
public:
    // `viewer`: the window the help window opens beside.
    explicit HelpWindow(ViewerWindow* viewer);

    Memo* textMemo;

    void initialize();
    void onTextClicked();

    static QStringList helpText();

private:
    ViewerWindow* m_viewer;
};
