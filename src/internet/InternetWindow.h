#pragma once
// The internet picture window: a list of picture addresses previewed on a spinning cube.
#include "platform/widgets/AppWindow.h"

class InternetWindow : public AppWindow {
    Q_OBJECT
public:
    InternetWindow();
    void initialize();
};
