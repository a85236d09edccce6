#pragma once
// The internet picture window: a list of picture addresses previewed on a spinning cube.
#include "platform/widgets/Form.h"

class TGetUrl1 : public TForm {
    Q_OBJECT
public:
    TGetUrl1();
    void FormCreate(QObject* Sender);
};
