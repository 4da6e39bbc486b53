// What the PAD check found, shown before a run: the user submits anyway or cancels.
#pragma once

#include "pad/PadFile.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace brevlon {

// Lists the findings, errors first, under the program's name and version. "Cancel" is the
// default when there is an error, "Submit anyway" when there are only warnings. The list is
// plain text the user can select and copy; the dialog can be resized.
class PadFindingsDialog : public QDialog {
    Q_OBJECT

public:
    PadFindingsDialog(const PadCheck& check, QWidget* parent);

    QPlainTextEdit* Findings = nullptr;
    QPushButton* SubmitAnyway = nullptr;
    QPushButton* Cancel = nullptr;
};

} // namespace brevlon
