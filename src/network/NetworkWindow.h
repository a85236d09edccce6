#pragma once
// The network window: finds the other instances on the local network (Connect), lists
// their viewers, and sends them the staged picture (Send). Its bottom line shows this
// instance's own name as the others list it.
#include "app/Windows.h"
#include "platform/widgets/AppWindow.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

class NetworkWindow : public AppWindow {
    Q_OBJECT
public:
    // `viewer`: whose tethering finds the peers and sends the pictures.
    NetworkWindow(ToolsWindow* tools, ViewerWindow* viewer);

    // Components, in declaration order.
    QPushButton* connectButton;
    QComboBox* peerList; // the peers' viewers, as their profiles call themselves
    QPushButton* sendButton;
    QLabel* ownNameLabel;

    // Handlers.
    void onShown();
    void onConnectClicked();
    void onSendClicked();

protected:
    void formShow() override { onShown(); }
    void paintEvent(QPaintEvent* e) override;

private:
    ViewerWindow* m_viewer;
};
