#pragma once
// TOpenDialog: the file-open dialog's settings as the program sets them.
#include <QString>
#include <QStringList>

class TOpenDialog {
public:
    enum Option : unsigned { ofHideReadOnly = 1, ofAllowMultiSelect = 2, ofEnableSizing = 4 };

    QString Title;
    QString Filter;
    int FilterIndex = 1; // 1-based
    unsigned Options = ofHideReadOnly | ofAllowMultiSelect | ofEnableSizing;
    QStringList Files;
    QString FileName;
};
