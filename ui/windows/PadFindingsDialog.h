// What the PAD check found, shown before a run: the user submits anyway or cancels.
#pragma once

#include "pad/PadFile.h"

#include <QDialog>

#include <memory>

class QPlainTextEdit;
class QPushButton;

namespace Ui {
class PadFindingsDialog;
}

namespace brevlon {

// Lists the findings, errors first, under the program's name and version. "Cancel" is the
// default when there is an error, "Submit anyway" when there are only warnings. The list is
// plain text the user can select and copy; the dialog can be resized.
class PadFindingsDialog : public QDialog {
    Q_OBJECT

public:
    PadFindingsDialog(const PadCheck& check, QWidget* parent);
    ~PadFindingsDialog() override;

    QPlainTextEdit* Findings = nullptr;
    QPushButton* SubmitAnyway = nullptr;
    QPushButton* Cancel = nullptr;

private:
    std::unique_ptr<Ui::PadFindingsDialog> ui_;
};

} // namespace brevlon
