/*
 * Builds both platform style sheets from one template that differs only in the selected-item
 * colour. It keeps them by platform key and serves the running platform's sheet. cornerButton
 * makes the push buttons that the template's cornerButton rules select on.
 */
#include "platform/widgets/StyleBook.h"

#include <QPushButton>

namespace {
// Shared by both platforms apart from the selection colour.
QString sheet(const QString& accent)
{
    // arg() fills %1 with the accent. The selectors match dynamic properties, so a widget is
    // styled only if its factory sets styleLookup or cornerButton.
    return QStringLiteral(R"(
QListWidget[styleLookup="listboxstyle"] {
    background: #fbfbfb; border: 1px solid #b8b8b8; border-radius: 3px; outline: none;
}
QListWidget[styleLookup="listboxstyle"]::item { padding-left: 4px; border: none; }
QListWidget[styleLookup="listboxstyle"]::item:selected { background: %1; color: white; }
QListWidget[styleLookup="listboxstyle"]::item:hover:!selected { background: #e3eefb; }
QPushButton[cornerButton="true"] {
    border: 1px solid #9a9a9a; border-radius: 3px; padding: 2px 6px;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fdfdfd, stop:1 #e4e4e4);
}
QPushButton[cornerButton="true"]:hover { border-color: #5e95d6; }
QPushButton[cornerButton="true"]:pressed { background: #d4d4d4; }
QGroupBox { border: 1px solid #b8b8b8; border-radius: 3px; margin-top: 0px; padding-top: 4px; }
QGroupBox::title { subcontrol-origin: margin; left: 6px; top: -1px; }
)").arg(accent);
}
}

StyleBook::StyleBook()
{
    // These keys must match the ones styleSheet() looks up. An unknown key in resource() yields an
    // empty sheet.
    m_resources.insert(QStringLiteral("Windows"), sheet(QStringLiteral("#3d8ee6")));
    m_resources.insert(QStringLiteral("OSX"), sheet(QStringLiteral("#2f7bf5")));
}

QString StyleBook::styleSheet() const
{
#if defined(Q_OS_MACOS)
    return m_resources.value(QStringLiteral("OSX"));
#else
    // Other desktops take the Windows resource.
    return m_resources.value(QStringLiteral("Windows"));
#endif
}

QPushButton* cornerButton(QWidget* parent, const QString& name, const QString& text, const QString& hint,
                          QRect geometry)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setProperty("cornerButton", true);
    b->setToolTip(hint);
    b->setGeometry(geometry);
    // The button never takes Enter as a dialog default, even when it has focus.
    b->setAutoDefault(false);
    return b;
}
