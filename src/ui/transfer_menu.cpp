#include "app/Unit1.h"
#include "forms/dialog_front.h"
#include "forms/dialogs.h"
#include "forms/events.h"
#include "sysutils/datetime.h"
#include "sysutils/exceptions.h"
#include "transfer/register_export.h"
#include "transfer/register_import.h"
#include "ui/write_refusals.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QProgressDialog>

// The tray menu's way in and out of the register: a file dialog, a progress dialog that can
// be cancelled, a summary box.

namespace {

constexpr int kRefusedShown = 20; // lines a summary box lists; the rest are counted

// A spreadsheet opening a CSV takes columns of digits for numbers and drops their leading zeros.
const QString kExportHelp = QStringLiteral("要在电子表格里查看或修改，请导出为 .xlsx：CSV 文件用电子表格打开时，"
                                           "税号、电话开头的 0 会丢掉，长税号会被改成别的数字。");

// The progress dialog lets events through, the tray's among them: one transfer at a time.
bool transferring = false;
class TransferGuard {
  public:
    TransferGuard() : busy_(transferring) { transferring = true; }
    ~TransferGuard() {
        if (!busy_) transferring = false;
    }
    bool Busy() const { return busy_; }

  private:
    bool busy_;
};

// Progress in thousandths, so that a file of any size fits the dialog's range.
class TransferProgress {
  public:
    explicit TransferProgress(const QString &label) : dialog_(label, QStringLiteral("取消"), 0, 1000) {
        dialog_.setWindowTitle(QStringLiteral("ruvo"));
        dialog_.setWindowModality(Qt::ApplicationModal);
        OpenInFront(&dialog_);
        dialog_.setMinimumDuration(500);
        dialog_.setAutoClose(false);
        dialog_.setAutoReset(false);
    }
    // Goes on while the officer has not cancelled.
    bool Report(qint64 done, qint64 total) {
        dialog_.setValue(total > 0 ? int(std::min<qint64>(1000, done * 1000 / total)) : 0);
        // Until the modal dialog shows, a click or key would reach the window and run its
        // statement inside the transfer's transaction: it waits for the dialog, which holds it.
        QApplication::processEvents(dialog_.isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
        return !dialog_.wasCanceled();
    }

  private:
    QProgressDialog dialog_;
};

// What an officer should know before choosing, below the dialog's own fields.
void AddHelpLine(QFileDialog &dialog, const QString &help) {
    auto *grid = qobject_cast<QGridLayout *>(dialog.layout());
    if (!grid) return;
    auto *line = new QLabel(help, &dialog);
    line->setObjectName(QStringLiteral("helpLine"));
    line->setWordWrap(true);
    grid->addWidget(line, grid->rowCount(), 0, 1, grid->columnCount());
}

QString ChooseFile(QFileDialog::AcceptMode mode, const QString &title, const QStringList &filters,
                   const QString &help = {}) {
    QFileDialog dialog(nullptr, title, QDir::homePath());
    OpenInFront(&dialog);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (!help.isEmpty()) AddHelpLine(dialog, help);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    if (mode == QFileDialog::AcceptSave) dialog.setDefaultSuffix(QStringLiteral("xlsx"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

void ShowFailure(const QString &text) {
    ShowMessageBox({QStringLiteral("ruvo"), text, QMessageBox::Warning});
}

} // namespace

void TForm1::ImportItemClick(TObject *) {
    const TransferGuard guard;
    if (guard.Busy()) return;
    const QString file =
        ChooseFile(QFileDialog::AcceptOpen, QStringLiteral("导入登记簿"),
                   {QStringLiteral("登记簿文件 (*.csv *.txt *.xlsx *.xls)"), QStringLiteral("所有文件 (*)")});
    if (file.isEmpty()) return;
    // A grid edit in progress is written first, or refused as any other write is.
    if (Query1->Active()) Query1->CheckBrowseMode();
    const QString taxNo =
        Query1->Active() ? Query1->FieldByName(QStringLiteral("qysh"))->AsString() : QString();
    const int recNo = Query1->Active() ? Query1->RecNo() : 0;

    QStringList refusedLines;
    ImportOptions options;
    options.today = qint64(Date().Value);
    options.refused = [&refusedLines](const RefusedLine &line) {
        if (refusedLines.size() < kRefusedShown) refusedLines << RefusedLineText(line);
    };
    options.warned = options.refused;
    ImportSummary summary;
    try {
        TransferProgress progress(QStringLiteral("正在导入 %1 …").arg(QFileInfo(file).fileName()));
        options.progress = [&progress](qint64 done, qint64 total) { return progress.Report(done, total); };
        summary = ImportRegister(*DefaultDatabase(), file, options);
    } catch (const ImportFailure &failure) {
        return ShowFailure(QStringLiteral("没有导入：%1").arg(failure.message));
    } catch (const EDatabaseError &error) {
        if (RegisterAway(error)) return ShowFailure(AwayWorkText(error, QStringLiteral("没有导入")));
        return ShowFailure(QStringLiteral("没有导入，登记簿没有改动：%1").arg(error.Message()));
    }

    if (!summary.cancelled && !summary.dryRun) {
        // The same view, back on the row the cursor was on, and the level of the new counts.
        ReloadListing(BrowseMode == 1 ? TListing::Ordered : TListing::Unordered);
        LocateOpts.Clear();
        LocateOpts << loCaseInsensitive;
        if (taxNo.isEmpty() || !Query1->Locate(QStringLiteral("qysh"), taxNo, LocateOpts))
            if (recNo > 0) Query1->SetRecNo(std::min(recNo, Query1->RecordCount()));
        CatchUpDayCounts();
        RefreshAlertLevel();
    }
    QString text = ImportSummaryText(summary);
    if (!refusedLines.isEmpty()) {
        text += QStringLiteral("\n\n") + refusedLines.join(QLatin1Char('\n'));
        if (summary.refused + summary.warned > refusedLines.size())
            text += QStringLiteral("\n……另有 %1 行未列出").arg(summary.refused + summary.warned - refusedLines.size());
    }
    ShowMessage(text);
}

void TForm1::ExportItemClick(TObject *) {
    const TransferGuard guard;
    if (guard.Busy()) return;
    const QString file =
        ChooseFile(QFileDialog::AcceptSave, QStringLiteral("导出登记簿"),
                   {QStringLiteral("Excel 工作簿 (*.xlsx)"), QStringLiteral("CSV 文件 (*.csv)")}, kExportHelp);
    if (file.isEmpty()) return;
    qint64 rows = 0;
    try {
        TransferProgress progress(QStringLiteral("正在导出 %1 …").arg(QFileInfo(file).fileName()));
        rows = ExportRegister(*DefaultDatabase(), file, [&progress](qint64 done, qint64 total) {
            return progress.Report(done, total);
        });
    } catch (const ExportFailure &failure) {
        return ShowFailure(QStringLiteral("没有导出：%1").arg(failure.message));
    } catch (const EDatabaseError &error) {
        if (RegisterAway(error)) return ShowFailure(AwayWorkText(error, QStringLiteral("没有导出")));
        return ShowFailure(QStringLiteral("没有导出：%1").arg(error.Message()));
    }
    ShowMessage(rows < 0
                    ? QStringLiteral("导出已取消，没有留下文件。")
                    : QStringLiteral("已导出 %1 户到 %2。").arg(rows).arg(QDir::toNativeSeparators(file)));
}
