#pragma once
// The internet picture window: a list of picture addresses previewed on a spinning cube.
#include "platform/widgets/AppWindow.h"

class TGetUrl1 : public AppWindow {
    Q_OBJECT
public:
    TGetUrl1();
    void FormCreate(QObject* Sender);
};
