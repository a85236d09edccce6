#pragma once
// The help window: a fixed, centred help text that grows a step with each click.
#include "platform/widgets/AppWindow.h"
#include "platform/widgets/Memo.h"

class THelpWin1 : public AppWindow {
    Q_OBJECT
public:
    THelpWin1();

    Memo* Memo1;

    void FormCreate(QObject* Sender);
    void Memo1Click(QObject* Sender);

    static QStringList helpText();
};
