/*
 * Lets the user edit one site entry. The constructor copies the entry into the text boxes and
 * splits its parameter string into a name/value table. Save commits any cell still being typed and
 * asks Edited to rebuild the entry from the boxes and the table. Edited refuses, with the reason
 * in lblState, when the entry has neither form page nor submit address, when a field would break
 * the "&"/"=" format, or when no named field remains. Ask runs the dialog modally and returns what
 * Save kept, which stays empty on Cancel or close.
 */
#include "EditSiteDialog.h"

#include "forms/FormData.h"
#include "ui_EditSiteDialog.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidgetItem>

namespace brevlon {

namespace {

QString Text(const std::string& value) {
    return QString::fromStdString(value);
}

// Trims blanks around what was typed; the success text alone is taken without this (see Edited).
std::string Value(const QLineEdit* edit) {
    return edit->text().trimmed().toStdString();
}

} // namespace

EditSiteDialog::EditSiteDialog(const SiteEntry& entry, QWidget* parent)
    : QDialog(parent)
    , ui_(std::make_unique<Ui::EditSiteDialog>())
    , entry_(entry) {
    ui_->setupUi(this);
    ui_->tblFields->horizontalHeader()->setStretchLastSection(true);
    ui_->txtUrl->setText(Text(entry.Url));
    ui_->txtForm->setText(Text(entry.Form));
    ui_->txtSubmit->setText(Text(entry.Submit));
    ui_->txtSuccess->setText(Text(entry.Success));
    ui_->txtConfirm->setText(Text(entry.Confirm));
    ui_->txtListing->setText(Text(entry.Listing));
    ui_->chkAssist->setChecked(entry.Assist);
    // The fields as the list writes them, so that one left alone is written back byte for byte.
    FormFields pairs;
    // Each "&"-separated segment becomes one row, split at its first "=" only; a segment without
    // "=" is a name with an empty value. Example: "a=1&b&c=x=y" gives (a,1), (b,""), (c,"x=y"). An
    // empty string gives no rows, and a trailing "&" adds none, since `at` then reaches the size.
    for (std::size_t at = 0; at < entry.Parameters.size();) {
        std::size_t end = entry.Parameters.find('&', at);
        end = end == std::string::npos ? entry.Parameters.size() : end;
        const std::string segment = entry.Parameters.substr(at, end - at);
        const std::size_t equals = segment.find('=');
        pairs.emplace_back(segment.substr(0, equals),
                           equals == std::string::npos ? "" : segment.substr(equals + 1));
        at = end + 1;
    }
    ui_->tblFields->setRowCount(static_cast<int>(pairs.size()));
    for (int row = 0; row < static_cast<int>(pairs.size()); ++row) {
        const auto& [name, value] = pairs[static_cast<std::size_t>(row)];
        ui_->tblFields->setItem(row, 0, new QTableWidgetItem(Text(name)));
        ui_->tblFields->setItem(row, 1, new QTableWidgetItem(Text(value)));
    }
    connect(ui_->butAddField, &QPushButton::clicked, this, [this] { AddField(); });
    connect(ui_->butRemoveField, &QPushButton::clicked, this, [this] {
        // Only the current row is removed; with none selected (row -1) nothing happens.
        if (const int row = ui_->tblFields->currentRow(); row >= 0) {
            ui_->tblFields->removeRow(row);
        }
    });
    connect(ui_->butSave, &QPushButton::clicked, this, [this] { Save(); });
    connect(ui_->butCancel, &QPushButton::clicked, this, &QDialog::reject);
}

EditSiteDialog::~EditSiteDialog() = default;

// saved_ is set only by Save, so Cancel, Escape or closing the window returns nothing.
std::optional<SiteEntry> EditSiteDialog::Ask(QWidget* parent, const SiteEntry& entry) {
    EditSiteDialog dialog(entry, parent);
    dialog.exec();
    return dialog.saved_;
}

void EditSiteDialog::AddField() {
    // A new row, its name ready to be typed.
    const int row = ui_->tblFields->rowCount();
    ui_->tblFields->insertRow(row);
    ui_->tblFields->setItem(row, 0, new QTableWidgetItem());
    ui_->tblFields->setItem(row, 1, new QTableWidgetItem());
    ui_->tblFields->setCurrentCell(row, 0);
    ui_->tblFields->setFocus();
    ui_->tblFields->editItem(ui_->tblFields->item(row, 0));
}

std::optional<SiteEntry> EditSiteDialog::Edited() {
    // Starting from a copy of the original keeps the entry's members that the dialog does not
    // show.
    SiteEntry entry = entry_;
    entry.Url = Value(ui_->txtUrl);
    entry.Form = Value(ui_->txtForm);
    entry.Submit = Value(ui_->txtSubmit);
    // The success text is taken as typed, without the trimming the other boxes get.
    entry.Success = ui_->txtSuccess->text().toStdString();
    entry.Confirm = Value(ui_->txtConfirm);
    entry.Listing = Value(ui_->txtListing);
    entry.Assist = ui_->chkAssist->isChecked();
    if (entry.Submit.empty() && entry.Form.empty()) {
        ui_->lblState->setText("The site needs a form page or an address it is submitted to.");
        return std::nullopt;
    }
    // The fields as the list writes them ("name=value" joined by "&"), as typed: a "&" would
    // start another field, so it is written %26, as a site reads it.
    std::string parameters;
    for (int row = 0; row < ui_->tblFields->rowCount(); ++row) {
        const QTableWidgetItem* name = ui_->tblFields->item(row, 0);
        const QTableWidgetItem* value = ui_->tblFields->item(row, 1);
        // Names are trimmed and values are not, so blanks in a value are sent as typed.
        const std::string field = name != nullptr ? name->text().trimmed().toStdString() : "";
        const std::string text = value != nullptr ? value->text().toStdString() : "";
        if (field.empty()) {
            continue; // a row left without a name is no field
        }
        // A "&" anywhere, or an "=" in a name, would read back as other fields. An "=" in a value
        // is allowed: "a=b=c" reads back as name a, value "b=c".
        if ((field + text).find('&') != std::string::npos || field.find('=') != std::string::npos) {
            // row + 1 is the 1-based number the user sees in the table.
            ui_->lblState->setText("Field " + QString::number(row + 1) +
                                   ": write \"&\" as %26, and \"=\" in a name as %3D.");
            return std::nullopt;
        }
        parameters += (parameters.empty() ? "" : "&") + field + "=" + text;
    }
    // Reached when the table is empty or every row was left without a name.
    if (parameters.empty()) {
        ui_->lblState->setText("The site needs at least one field to send.");
        return std::nullopt;
    }
    entry.Parameters = parameters;
    return entry;
}

void EditSiteDialog::Save() {
    // A field being typed in counts as typed.
    if (QWidget* editor = ui_->tblFields->focusWidget(); editor != nullptr) {
        ui_->tblFields->setFocus();
    }
    ui_->tblFields->setCurrentItem(nullptr);
    // When Edited refuses, the dialog stays open, showing the reason.
    if (auto entry = Edited()) {
        saved_ = std::move(entry);
        accept();
    }
}

} // namespace brevlon
