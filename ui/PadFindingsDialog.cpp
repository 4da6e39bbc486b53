// The PAD check's dialog.
#include "PadFindingsDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace brevlon {

PadFindingsDialog::PadFindingsDialog(const PadCheck& check, QWidget* parent)
    : QDialog(parent) {
    setObjectName("PadFindingsDialog");
    setWindowTitle("PAD check");
    setSizeGripEnabled(true);

    // Every finding whose level is not Error counts as a warning, so five findings with two errors
    // give three warnings.
    const auto errors =
        std::count_if(check.Findings.begin(), check.Findings.end(),
                      [](const PadFinding& f) { return f.Level == PadLevel::Error; });
    const auto warnings = static_cast<long>(check.Findings.size()) - errors;
    // With no program name a fixed sentence replaces the whole line; otherwise it reads name, a
    // space, version, and " by " plus the company only when a company is given.
    const QString program =
        check.ProgramName.empty()
            ? QString("The PAD file names no program.")
            : QString::fromStdString(check.ProgramName + " " + check.ProgramVersion +
                                     (check.CompanyName.empty() ? "" : " by " + check.CompanyName));
    auto* heading = new QLabel(this);
    heading->setObjectName("lblPadProgram");
    heading->setWordWrap(true);
    // The program text is HTML-escaped because the label mixes it with bold and break tags. Each
    // count's sentence appears only when its count is above zero, so a check with no findings
    // shows just the name.
    heading->setText("<b>" + program.toHtmlEscaped() + "</b><br>" +
                     (errors > 0 ? QString("%1 error(s): download sites will refuse this PAD "
                                           "file. ")
                                       .arg(errors)
                                 : QString()) +
                     (warnings > 0 ? QString("%1 warning(s): some sites may refuse it or show it "
                                             "badly.")
                                         .arg(warnings)
                                   : QString()));

    Findings = new QPlainTextEdit(this);
    Findings->setObjectName("PadFindings");
    Findings->setReadOnly(true);
    Findings->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Findings->setLineWrapMode(QPlainTextEdit::NoWrap);
    Findings->setAccessibleName("PAD check findings");
    // One line per finding, in the order the check holds them, joined by newlines. With no
    // wrapping each finding stays on one line and long ones scroll sideways.
    QStringList lines;
    for (const PadFinding& finding : check.Findings) {
        lines << QString::fromStdString(finding.Line());
    }
    Findings->setPlainText(lines.join('\n'));
    heading->setBuddy(Findings);

    auto* buttons = new QDialogButtonBox(this);
    SubmitAnyway = buttons->addButton("&Submit anyway", QDialogButtonBox::AcceptRole);
    SubmitAnyway->setObjectName("ButSubmitAnyway");
    Cancel = buttons->addButton(QDialogButtonBox::Cancel);
    Cancel->setObjectName("ButCancelSubmit");
    (errors > 0 ? Cancel : SubmitAnyway)->setDefault(true);
    (errors > 0 ? static_cast<QWidget*>(Cancel) : SubmitAnyway)->setFocus();
    // The AcceptRole button ends the dialog as accepted and Cancel as rejected, so the caller
    // tells the two apart by the result of running the dialog.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    // A stretch of 1 gives the findings list all the extra height when the dialog is resized.
    layout->addWidget(Findings, 1);
    layout->addWidget(buttons);
    resize(640, 360);
}

} // namespace brevlon
