#pragma once
// The help window: a fixed, centred help text that grows a step with each click.
#include "platform/widgets/Form.h"
#include "platform/widgets/Memo.h"

class THelpWin1 : public TForm {
    Q_OBJECT
public:
    THelpWin1();

    TMemo* Memo1;

    void FormCreate(QObject* Sender);
    void Memo1Click(QObject* Sender);

    static QStringList helpText();
};
