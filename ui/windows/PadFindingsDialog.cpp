// The PAD check's dialog (drawn in PadFindingsDialog.ui): its texts and buttons.
#include "PadFindingsDialog.h"

#include "ui_PadFindingsDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>

namespace brevlon {

PadFindingsDialog::PadFindingsDialog(const PadCheck& check, QWidget* parent)
    : QDialog(parent)
    , ui_(std::make_unique<Ui::PadFindingsDialog>()) {
    ui_->setupUi(this);

    // Every finding that is not an error counts as a warning, so 5 findings with 2 errors give 3
    // warnings.
    const auto errors =
        std::count_if(check.Findings.begin(), check.Findings.end(),
                      [](const PadFinding& f) { return f.Level == PadLevel::Error; });
    const auto warnings = static_cast<long>(check.Findings.size()) - errors;
    // The company is appended only when the PAD file names one.
    const QString program =
        check.ProgramName.empty()
            ? QString("The PAD file names no program.")
            : QString::fromStdString(check.ProgramName + " " + check.ProgramVersion +
                                     (check.CompanyName.empty() ? "" : " by " + check.CompanyName));
    // The program text is escaped because the label is built as rich text with <b> and <br>.
    ui_->lblPadProgram->setText(
        "<b>" + program.toHtmlEscaped() + "</b><br>" +
        (errors > 0 ? QString("%1 error(s): download sites will refuse this PAD "
                              "file. ")
                          .arg(errors)
                    : QString()) +
        (warnings > 0 ? QString("%1 warning(s): some sites may refuse it or show it "
                                "badly.")
                            .arg(warnings)
                      : QString()));

    // The findings are listed one per line, in the order the check holds them.
    Findings = ui_->PadFindings;
    QStringList lines;
    for (const PadFinding& finding : check.Findings) {
        lines << QString::fromStdString(finding.Line());
    }
    Findings->setPlainText(lines.join('\n'));

    QDialogButtonBox* buttons = ui_->FindingsButtons;
    SubmitAnyway = buttons->addButton("&Submit anyway", QDialogButtonBox::AcceptRole);
    SubmitAnyway->setObjectName("ButSubmitAnyway");
    // When there is any error, Cancel becomes the default button and takes focus, so pressing
    // Enter cancels; with only warnings, Enter submits.
    Cancel = buttons->addButton(QDialogButtonBox::Cancel);
    Cancel->setObjectName("ButCancelSubmit");
    (errors > 0 ? Cancel : SubmitAnyway)->setDefault(true);
    (errors > 0 ? static_cast<QWidget*>(Cancel) : SubmitAnyway)->setFocus();
}

PadFindingsDialog::~PadFindingsDialog() = default;

} // namespace brevlon
