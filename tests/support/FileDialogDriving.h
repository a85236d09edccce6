#pragma once
// Driving Qt's own (non-native) file dialog from a test as a user does: its file-type list,
// its file list, its name box and its buttons, found by the object names Qt gives them.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <functional>

inline QComboBox* fileTypes(QFileDialog* dialog)
{
    return dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
}

inline QLineEdit* fileNameEdit(QFileDialog* dialog)
{
    return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

inline QPushButton* dialogButton(QFileDialog* dialog, QDialogButtonBox::StandardButton which)
{
    auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    return box ? box->button(which) : nullptr;
}

// The files the dialog's list shows in the folder it displays (folders left out), sorted.
inline QStringList shownFiles(QFileDialog* dialog)
{
    auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
    if (!view || !view->model())
        return {QStringLiteral("<no list view>")};
    const QAbstractItemModel* model = view->model();
    const QModelIndex root = view->rootIndex();
    QStringList names;
    for (int row = 0; row < model->rowCount(root); ++row) {
        const QModelIndex index = model->index(row, 0, root);
        if (QFileInfo(index.data(QFileSystemModel::FilePathRole).toString()).isFile())
            names << index.data().toString();
    }
    names.sort();
    return names;
}

// Moves the file-type list to a 1-based entry with the keyboard.
inline void chooseFileType(QFileDialog* dialog, int entry)
{
    QComboBox* types = fileTypes(dialog);
    QVERIFY(types);
    types->setFocus();
    QTest::keyClick(types, Qt::Key_Home);
    for (int i = 1; i < entry; ++i)
        QTest::keyClick(types, Qt::Key_Down);
    QCOMPARE(types->currentIndex(), entry - 1);
}

// Types names into the file-name box as the user types them: one name bare, several quoted.
inline void typeNames(QFileDialog* dialog, const QStringList& names)
{
    QLineEdit* edit = fileNameEdit(dialog);
    QVERIFY(edit);
    edit->setFocus();
    // Without focus in the name box, the dialog rewrites the box from the list's selection
    // as names are typed.
    QVERIFY2(edit->hasFocus(), "the name box has no focus: the dialog is not the active window");
    edit->clear();
    QString text;
    if (names.size() == 1)
        text = names.first();
    else
        for (const QString& name : names)
            text += QLatin1Char('"') + name + QStringLiteral("\" ");
    QTest::keyClicks(edit, text);
    QCOMPARE(edit->text(), text);
}

// Clicks one of the dialog's buttons, which must be enabled. The name box's completion list
// may have popped up while names were typed; a click that closes a popup goes no further, so
// the list is closed first, as a user would close it before clicking.
inline void press(QFileDialog* dialog, QDialogButtonBox::StandardButton which)
{
    QPushButton* button = dialogButton(dialog, which);
    QVERIFY(button);
    QVERIFY2(button->isEnabled(), "the dialog's button is disabled");
    for (int i = 0; i < 10 && QApplication::activePopupWidget(); ++i)
        QApplication::activePopupWidget()->close();
    QVERIFY(!QApplication::activePopupWidget());
    QTest::mouseClick(button, Qt::LeftButton);
}

// Runs a step on the file dialog once it is up, inside the dialog's own event loop: arm it
// with whenOpen() before the code that opens the dialog. Whatever the step leaves open is
// cancelled, so a failed check never leaves the test waiting.
class FileDialogDriver {
public:
    FileDialogDriver()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
    }
    void whenOpen(std::function<void(QFileDialog*)> drive)
    {
        m_drive = std::move(drive);
        m_driven = false;
        m_waitedForActive = 0;
        m_timer.start();
    }
    // Whether the last step armed has run.
    bool driven() const { return m_driven; }
    void stop() { m_timer.stop(); }

private:
    void poll()
    {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        // A user works in the dialog once it is the active window. With no window manager
        // (Xvfb) it does not always become active by itself, and until it is, no widget of it
        // has focus. After about two seconds the step runs anyway, so that its checks say what
        // is wrong.
        if (QApplication::activeWindow() != dialog && ++m_waitedForActive < 200) {
            dialog->activateWindow();
            return;
        }
        m_timer.stop();
        m_driven = true;
        // The step may delete the dialog (by deleting its owner): watch it.
        const QPointer<QFileDialog> watched(dialog);
        m_drive(dialog);
        if (watched && watched->isVisible())
            watched->reject();
    }

    QTimer m_timer;
    std::function<void(QFileDialog*)> m_drive;
    bool m_driven = false;
    int m_waitedForActive = 0;
};
