#pragma once

#include "app/register_state.h"
#include "db/datasource.h"
#include "db/query.h"
#include "desktop/tray.h"
#include "forms/controls.h"
#include "forms/dbgrid.h"
#include "forms/form.h"
#include "forms/form_reader.h"
#include "forms/graphics.h"
#include "forms/menus.h"

#include <QString>

class QLabel;
class QTimer;
#include <memory>
#include <vector>

class DayChangeWatch;
class EDatabaseError;
class IdleRefresh;
class TrayHostWatch;

// Which listing `ReloadListing` opens.
enum class TListing { Ordered, Unordered };

class TForm1 : public TForm {
  public:
    // Components created from the form data (resources/Form1.ui), owned by the form.
    TDBGrid *DBGrid1 = nullptr;
    TQuery *Query1 = nullptr;
    TDataSource *DataSource1 = nullptr;
    TEdit *Edit1 = nullptr;
    TEdit *Edit2 = nullptr;
    TEdit *Edit3 = nullptr;
    TEdit *Edit4 = nullptr;
    TEdit *Edit5 = nullptr;
    TEdit *Edit6 = nullptr;
    TImage *Image1 = nullptr;
    TSpeedButton *SpeedButton2 = nullptr;
    TLabel *Label1 = nullptr;
    TLabel *Label2 = nullptr;
    TBitBtn *BitBtn1 = nullptr;
    TSpeedButton *SpeedButton1 = nullptr;
    TSpeedButton *SpeedButton3 = nullptr;
    TImage *Image2 = nullptr;
    TPopupMenu *PopupMenu1 = nullptr;
    TMenuItem *N1 = nullptr;
    TImage *Image3 = nullptr;
    TImage *Image4 = nullptr;
    TQuery *Query2 = nullptr;

    // Event handlers, bound by name by the form data's connections (the queries' in code).
    void FormCreate(TObject *Sender);
    void Edit1Exit(TObject *Sender);
    void Edit4Exit(TObject *Sender);
    void Edit1KeyPress(TObject *Sender, TChar &Key);
    void Edit2KeyPress(TObject *Sender, TChar &Key);
    void Edit3KeyPress(TObject *Sender, TChar &Key);
    void Edit4KeyPress(TObject *Sender, TChar &Key);
    void Edit5KeyPress(TObject *Sender, TChar &Key);
    void Edit6KeyPress(TObject *Sender, TChar &Key);
    void Query1PostError(TDataSet *DataSet, EDatabaseError &E, TDataAction &Action);
    void DBGrid1ColExit(TObject *Sender);
    void DBGrid1DrawColumnCell(TObject *Sender, const TRect &Rect, int DataCol, TColumn *Column,
                               TGridDrawState State);
    void SpeedButton2Click(TObject *Sender);
    void SpeedButton3Click(TObject *Sender);
    void SpeedButton1Click(TObject *Sender);
    void BitBtn1Click(TObject *Sender);
    void Image1MouseDown(TObject *Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image1MouseUp(TObject *Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image1MouseMove(TObject *Sender, TShiftState Shift, int X, int Y);
    void FormShow(TObject *Sender);
    void N1Click(TObject *Sender);
    void Query1BeforeScroll(TDataSet *DataSet);
    void Query1AfterScroll(TDataSet *DataSet);
    void EntryTextTooLong(TObject *Sender);
    void DBGrid1EditTextTooLong(TObject *Sender);

    // Steps shared by the handlers.
    void ReloadListing(TListing listing);
    int CountTaxNo(const QString &taxNo);
    void FitEntryRowToColumns();
    // The day-count refresh, written in steps on a server; never inside another operation's
    // transaction. Counts it has not got through are caught up at the next free moment.
    void RefreshDayCounts();
    void CatchUpDayCounts();
    void ShowDayCountsRefreshing();
    // Runs once the day's counts are written (the day's first refresh, or a later one that
    // found rows still to write): the place for upkeep that follows it.
    void DayCountsRefreshed();
    void EvaluateAlertLevel();
    void RefreshAlertLevel();
    void AddTrayIcon(TNotifyIconData &data);
    void ReplaceTrayIcon();
    void RemoveTrayIcon();
    void TrayNotify(TMessage &Message);
    void NarrowWindow();
    void RestoreWindow();
    void FitScaleToTheScreen();

    // The register in and out of files, from the tray menu.
    TMenuItem *ImportItem = nullptr;
    TMenuItem *ExportItem = nullptr;
    void ImportItemClick(TObject *Sender);
    void ExportItemClick(TObject *Sender);

    // Following the calendar while the program runs for days.
    void FollowTheCalendar();
    void DayChanged();
    // Refreshes the listing and the level once that disturbs none of the officer's work.
    void RefreshWhenIdle();
    bool OfficerIdle() const;
    void RefreshListingAndLevel();
    void RefreshInBackground();
    void ReopenListingInPlace();

    // Another officer's change to a shared register reaches this one's listing and level.
    void FollowOtherOfficers();

    // Start-up's register steps, and a server register found away at start or by a refresh:
    // the program waits, and the officer's next action catches up with it.
    void OpenRegisterAtStart();
    void WaitForRegister(const EDatabaseError &error);
    void RetryAwaitedRegister();
    // After a save whose answer the connection lost: returns when the register holds the
    // entry row as submitted; otherwise says not saved, or that it cannot be known, and aborts.
    void SettleLostSaveAnswer();
    bool RegisterHoldsEntryRow();
    // The same for a grid edit, looked up by the row's key; the pending edit stays unless saved.
    void SettleLostEditAnswer(TDataSet *dataSet, TDataAction &action);
    // Asks the register whether it holds a write whose answer was lost; tells the officer
    // when it does not, or when it cannot be asked.
    enum class LostAnswer { Saved, NotSaved, Unknown };
    LostAnswer LookUpLostAnswer(const std::function<bool()> &registerHoldsIt);
    // While the server register is away the grid keeps the rows it last read, read-only,
    // under a line saying since when; the officer's next action catches up.
    void ShowRegisterAway();
    void ShowRegisterBack();
    // The line alone: the screen no longer follows colleagues, the officer's work goes on.
    void ShowAwayLine();
    void CatchRegisterAway();

    // A desktop without a notification area: the window keeps a task-bar button instead.
    void FollowTheTrayHost();
    void TrayHostChanged(bool present);
    bool TrayHostPresent() const;

    // The grid's column order and widths, kept across starts.
    void RestoreColumnLayout();
    void SaveColumnLayout();

    // "登录时启动" in the tray menu, above "退出".
    TMenuItem *LoginStartItem = nullptr;
    void AddLoginStartItem();
    void ShowLoginStart();
    void LoginStartClick();

    // The officer whose enterprises the alert level and the alert view follow ("[officer] name="
    // in ruvo.conf); empty for the whole register. Chosen in the tray menu's "我的企业".
    QString OfficerName;
    TMenuItem *OfficerItem = nullptr;
    void AddOfficerMenu();
    void ShowOfficers();
    void ChooseOfficer(const QString &name);
    // The tooltip: the officer and the counts of the last evaluation.
    QString TrayTip() const;
    void ShowTrayTip();
    void CountOver50ForTheTip();
    int Over55Rows = 0, Over50Rows = 0;

    // Rows another officer changed: put in their places in the listing when the officer is
    // idle, or the listing reopened whole when they are many or unknown.
    void RowsChangedElsewhere(const std::vector<qint64> &keys);
    bool FollowChangedRows();

    // The register's history: a row's changes from the grid ("修改记录…"), and the officer's own
    // last save (Ctrl+Z, the tray's "撤销") or last import ("撤销上次导入") taken back.
    TMenuItem *UndoSaveItem = nullptr;
    TMenuItem *UndoImportItem = nullptr;
    void AddHistoryItems();
    void ShowRowHistory();
    void ShowUndoItems();
    void UndoLastSave();
    void UndoLastImport();
    void AfterUndo();

    // The icon object whose picture the notification area shows; null until start-up makes it.
    const TIcon *TrayIconObject() const { return TrayIcon; }

    void Dispatch(TMessage &Message) override;
    bool CloseQuery() override;
    ~TForm1() override;
    // Built from the form data, the embedded resources/Form1.ui unless another is given.
    explicit TForm1(TComponent *Owner, const QString &formData = QStringLiteral(":/ruvo/Form1.ui"));

  private:
    void ChangeToProgramDirectory();
    void CloseOtherInstances();
    THandlers PublishedHandlers();
    void BindComponentEvents();

    TIcon *TrayIcon = nullptr;
    TNotifyIconData TrayData{};
    RegisterState Register; // idle, refreshing, away or unconfirmed, and what waits

    DayChangeWatch *DayWatch = nullptr;
    IdleRefresh *ListingRefresh = nullptr;
    QString ShownTip;
    QLabel *AwayLine = nullptr; // says since when, while the server register is away
    QTimer *WholeListingLater = nullptr; // brings a whole reading held back for a while
    TrayHostWatch *TrayHost = nullptr;
    void SetTaskbarButton(bool shown);
    QString FormCaption; // the form's own caption, while the task bar shows the program's name

    // The non-visual components of the form data, owned by the form.
    struct Components;
    std::unique_ptr<Components> components_;
    void CreateComponents();
    void SetUpControls();
};

extern TForm1 *Form1;

// File-scope state of the unit.
extern int BrowseMode;
extern int DragX, DragY;
extern int AnyOver55, AnyOver50;
extern int AlertLevel;
extern int ReturnRecNo;
extern QString LastSavedTaxNo;
extern TLocateOptions LocateOpts;

// Gives the file-scope state its initial values, which the program starts with.
void ResetUnitState();
