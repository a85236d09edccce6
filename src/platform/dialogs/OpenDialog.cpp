#include "platform/dialogs/OpenDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>

#include <cstring>
#include <memory>

namespace {

// Characters that Qt's file dialog keeps inside the brackets of a name filter and reads as
// the program means them. Qt splits patterns at spaces, reads "[...]" as a character class
// and gives up on the brackets altogether for anything outside its own list (round brackets,
// quotes, backslash, letters beyond ASCII); those all become "?", which still matches the
// character they stood for.
bool keptInPattern(QChar c)
{
    if (c.unicode() >= 0x80)
        return false;
    const char a = char(c.unicode());
    if ((a >= 'a' && a <= 'z') || (a >= 'A' && a <= 'Z') || (a >= '0' && a <= '9'))
        return true;
    return std::strchr("_.,*?#-@{}/!<>$%&=^~:", a) != nullptr && a != '\0';
}

QString qtPattern(const QString& pattern)
{
    QString out = pattern;
    for (QChar& c : out) {
        if (!keptInPattern(c))
            c = QLatin1Char('?');
    }
    return out;
}

} // namespace

QList<FileFilterEntry> fileFilterEntries(const QString& filter)
{
    QList<FileFilterEntry> entries;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Pairs of description and pattern list; a description left over at the end is no entry.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        FileFilterEntry entry;
        entry.description = parts[i].simplified();
        for (const QString& raw : parts[i + 1].split(QLatin1Char(';'))) {
            const QString pattern = raw.trimmed();
            if (!pattern.isEmpty())
                entry.patterns.append(qtPattern(pattern));
        }
        if (entry.patterns.isEmpty())
            entry.patterns.append(QStringLiteral("*"));
        const QString list = entry.patterns.join(QLatin1Char(' '));
        entry.nameFilter = entry.description.isEmpty()
            ? list
            : QStringLiteral("%1 (%2)").arg(entry.description, list);
        entries.append(entry);
    }
    return entries;
}

bool OpenDialog::exec()
{
    if (m_executing)
        return false;
    m_executing = true;
    const auto done = qScopeGuard([this] { m_executing = false; });

    QWidget* parent = owner ? owner : QApplication::activeWindow();
    // On the heap and watched: the dialog dies with its parent should that go away while the
    // dialog's loop runs.
    QPointer<QFileDialog> dialog = new QFileDialog(parent);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode((options & ofAllowMultiSelect) ? QFileDialog::ExistingFiles
                                                       : QFileDialog::ExistingFile);
    if (!title.isEmpty())
        dialog->setWindowTitle(title);

    QString dir = initialDir;
    if (dir.isEmpty() && !fileName.isEmpty())
        dir = QFileInfo(fileName).absolutePath();
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = QDir::currentPath();
    dialog->setDirectory(dir);

    // Qt's dialog has no "open read-only" box, so hide read-only holds as it stands.
    const QList<FileFilterEntry> entries = fileFilterEntries(filter);
    QStringList nameFilters;
    for (const FileFilterEntry& entry : entries)
        nameFilters.append(entry.nameFilter);
    // The file-type list of Qt's widget dialog. Reading its row, not its text, keeps the
    // numbering right when two entries read the same.
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    if (!nameFilters.isEmpty()) {
        dialog->setNameFilters(nameFilters);
        const int row = (filterIndex >= 1 && filterIndex <= nameFilters.size()) ? filterIndex - 1 : 0;
        dialog->selectNameFilter(nameFilters[row]);
        // Entries that read the same filter the same; only the row differs.
        if (types && types->count() == nameFilters.size() && types->currentIndex() != row)
            types->setCurrentIndex(row);
    }

    if (options & ofEnableSizing)
        dialog->setSizeGripEnabled(true);
    else
        dialog->setFixedSize(dialog->sizeHint());

    const int result = dialog->exec();
    if (!dialog)
        return false;
    const std::unique_ptr<QFileDialog> owned(dialog.data());
    if (result != QDialog::Accepted)
        return false;

    QStringList chosen;
    for (const QString& path : dialog->selectedFiles())
        chosen.append(QDir::toNativeSeparators(path));
    if (chosen.isEmpty())
        return false;

    files = chosen;
    fileName = chosen.first();
    if (!nameFilters.isEmpty()) {
        int row = -1;
        if (types && types->count() == nameFilters.size())
            row = types->currentIndex();
        else
            row = int(nameFilters.indexOf(dialog->selectedNameFilter().simplified()));
        if (row >= 0)
            filterIndex = row + 1;
    }
    return true;
}
