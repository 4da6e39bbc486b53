// The site table as a Qt model: a thin read-only view over the engine's SiteList.
#include "SiteTableModel.h"

#include "Latin1.h"
#include "run/SubmissionRun.h"

#include <QColor>

namespace brevlon {

SiteTableModel::SiteTableModel(const SiteList& sites, QObject* parent)
    : QAbstractTableModel(parent)
    , sites_(sites) {}

int SiteTableModel::rowCount(const QModelIndex& parent) const {
    // Only top-level indexes have rows, so the table stays flat and views never ask for children.
    return parent.isValid() ? 0 : sites_.SiteCount();
}

int SiteTableModel::columnCount(const QModelIndex& parent) const {
    // The list's own columns come first, then Details, Check and Listed at ColumnCount,
    // ColumnCount + 1 and ColumnCount + 2.
    return parent.isValid() ? 0 : SiteList::ColumnCount + 3;
}

void SiteTableModel::SetChecks(std::function<QString(int)> shown,
                               std::function<QString(int)> whole) {
    checkShown_ = std::move(shown);
    checkWhole_ = std::move(whole);
}

void SiteTableModel::SetListings(std::function<QString(int)> shown,
                                 std::function<QString(int)> whole) {
    listedShown_ = std::move(shown);
    listedWhole_ = std::move(whole);
}

void SiteTableModel::SetDetails(std::function<std::string(int)> detail,
                                std::function<std::string(int)> whole) {
    detail_ = std::move(detail);
    whole_ = std::move(whole);
}

QVariant SiteTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    // Model rows count from 0 while the list's row 0 holds the headings, so model row 0 reads site
    // 1; the callbacks get this same 1-based site number.
    const int row = index.row() + 1;
    // Check and Listed share one path and pick their pair of callbacks by column.
    if (index.column() == CheckColumn || index.column() == ListedColumn) {
        const bool check = index.column() == CheckColumn;
        const auto& shown = check ? checkShown_ : listedShown_;
        const auto& whole = check ? checkWhole_ : listedWhole_;
        // Until SetChecks or SetListings has been called the callbacks are empty, and the cell
        // shows nothing.
        if (role == Qt::DisplayRole && shown) {
            return shown(row);
        }
        if (role == Qt::ToolTipRole && whole) {
            const QString text = whole(row);
            // An empty account gives no tooltip at all; any other is escaped so that Qt does not
            // take it for rich text.
            return text.isEmpty() ? QVariant() : QVariant(text.toHtmlEscaped());
        }
        return {};
    }
    if (index.column() == DetailsColumn) {
        if (role == Qt::DisplayRole && detail_) {
            // Details arrive as UTF-8, unlike the list's own cells, which are read as Latin-1
            // below.
            return QString::fromUtf8(detail_(row));
        }
        if (role == Qt::ToolTipRole && whole_) {
            const std::string whole = whole_(row);
            if (whole.empty()) {
                return {};
            }
            // A site's words are shown as written: a tooltip that looks like markup is read as
            // markup, so the text goes escaped, its lines kept.
            return "<p style=\"white-space:pre-wrap\">" + QString::fromUtf8(whole).toHtmlEscaped() +
                   "</p>";
        }
        return {};
    }
    // Only the submission column gets a colour, chosen by exact match with the status words; any
    // other status keeps the view's default colour.
    if (role == Qt::ForegroundRole && index.column() == ColSubmission) {
        // The statuses in colour, their words unchanged.
        const std::string& status = sites_.Cell(row, ColSubmission);
        if (status == StatusSucceeded) {
            return QColor(0x1b, 0x7f, 0x2a);
        }
        if (status == StatusFailed) {
            return QColor(0xb0, 0x1c, 0x1c);
        }
        if (status == StatusNeedsYou) {
            return QColor(0x9a, 0x5b, 0x00);
        }
        if (status == StatusNotSubmitted) {
            return QColor(0x6a, 0x6a, 0x6a);
        }
        return {};
    }
    // The whole address as the tooltip, where the column shows it cut.
    if (role == Qt::ToolTipRole && index.column() == ColSite) {
        return Latin1(sites_.Cell(row, ColSite)).toHtmlEscaped();
    }
    // Every other role on the list's own columns gives nothing; display shows the stored cell
    // unchanged.
    if (role != Qt::DisplayRole) {
        return {};
    }
    return Latin1(sites_.Cell(row, index.column()));
}

QVariant SiteTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) {
        return {};
    }
    if (orientation == Qt::Vertical) {
        // Row headings count from 1, matching the site numbers.
        return section + 1;
    }
    if (section == DetailsColumn) {
        return QString("Details");
    }
    if (section == CheckColumn) {
        return QString("Check");
    }
    if (section == ListedColumn) {
        return QString("Listed");
    }
    // Sections outside the list's columns give no heading rather than reading a cell that is not
    // there.
    if (section < 0 || section >= SiteList::ColumnCount) {
        return {};
    }
    return Latin1(sites_.Cell(0, section));
}

void SiteTableModel::Reload() {
    // The model keeps no copy of the list, so an empty reset is enough to make views read counts
    // and cells again.
    beginResetModel();
    endResetModel();
}

void SiteTableModel::SiteChanged(int site, int column) {
    SitesChanged(site, site, column);
}

void SiteTableModel::SitesChanged(int first, int last, int column) {
    // A new status comes with its colour and its detail.
    const int right = column == ColSubmission ? int(DetailsColumn) : column;
    // Sites count from 1 and model rows from 0, hence the minus one.
    emit dataChanged(index(first - 1, column), index(last - 1, right));
}

} // namespace brevlon
