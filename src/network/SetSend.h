#pragma once
// The network window: find peers on the local network and send them the staged picture.
#include "platform/widgets/Form.h"

class TSetSend1 : public TForm {
    Q_OBJECT
public:
    TSetSend1();
};
