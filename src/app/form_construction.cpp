/*
 * Builds the main form: the queries and data source it owns, its controls and their events from
 * form data, and finally the register it works on. The constructor's order matters: components
 * exist before events are bound to them, controls are found by name before they are set up, and
 * the working directory is the register's folder before the register database is installed. The
 * destructor undoes the tray icon and detaches the grid from the data source before the members
 * go.
 */
#include "app/Unit1.h"

#include "app/program_directory.h"
#include "app/register_choice.h"
#include "artwork.h"
#include "forms/application.h"
#include "forms/events.h"
#include "forms/form_reader.h"
#include "sysutils/exceptions.h"

// Holds the two queries and the data source by value; the form's Query1, Query2 and DataSource1
// pointers point into it, so they stay valid only while components_ lives.
struct TForm1::Components {
    TQuery Query1;
    TQuery Query2;
    TDataSource DataSource1;
};

// Each FindComponent fills the member with the named control, so SetUpControls, which uses Label1,
// Label2 and DBGrid1, must follow them; BindComponentEvents needs Query1 from CreateComponents.
TForm1::TForm1(TComponent *Owner, const QString &formData) : TForm(Owner) {
    CreateComponents();
    ReadFormData(this, formData, PublishedHandlers());
    FindComponent(this, DBGrid1, "DBGrid1");
    FindComponent(this, Edit1, "Edit1");
    FindComponent(this, Edit2, "Edit2");
    FindComponent(this, Edit3, "Edit3");
    FindComponent(this, Edit4, "Edit4");
    FindComponent(this, Edit5, "Edit5");
    FindComponent(this, Edit6, "Edit6");
    FindComponent(this, Image1, "Image1");
    FindComponent(this, SpeedButton2, "SpeedButton2");
    FindComponent(this, Label1, "Label1");
    FindComponent(this, Label2, "Label2");
    FindComponent(this, BitBtn1, "BitBtn1");
    FindComponent(this, SpeedButton1, "SpeedButton1");
    FindComponent(this, SpeedButton3, "SpeedButton3");
    FindComponent(this, Image2, "Image2");
    FindComponent(this, Image3, "Image3");
    FindComponent(this, Image4, "Image4");
    FindComponent(this, PopupMenu1, "PopupMenu1");
    FindComponent(this, N1, "N1");
    FindComponent(this, ImportItem, "ImportItem");
    FindComponent(this, ExportItem, "ExportItem");
    SetUpControls();
    BindComponentEvents();

    // Makes the register's folder when missing and switches the working directory to it, the
    // folder InstallRegisterDatabase resolves in.
    ChangeToProgramDirectory();
    // Resolved in the working directory at the first statement, so a register that cannot
    // be opened is reported by FormCreate's first step.
    InstallRegisterDatabase();
    CloseOtherInstances();
}

// The tray icon is taken off before its icon object is deleted; the pointer is then cleared so
// nothing later uses the freed icon.
TForm1::~TForm1() {
    RemoveTrayIcon();
    delete TrayIcon;
    TrayIcon = nullptr;
    // The grid watches Query1, which goes before the controls do.
    DBGrid1->SetDataSource(nullptr);
    // Clears the global form pointer only when it names this form, so later code sees no form
    // rather than a destroyed one.
    if (Form1 == this) Form1 = nullptr;
}

// Query1 is the live, editable query and the data source's data set, so the grid shows and edits
// Query1's rows; Query2 is not attached to the data source.
void TForm1::CreateComponents() {
    components_ = std::make_unique<Components>();
    Query1 = &components_->Query1;
    Query1->RequestLive = true;
    Query2 = &components_->Query2;
    DataSource1 = &components_->DataSource1;
    DataSource1->DataSet = Query1;
}

// The two support lines are fixed at build time as RUVO_SUPPORT_LINE1 and RUVO_SUPPORT_LINE2.
void TForm1::SetUpControls() {
    setWindowIcon(ApplicationIcon());
    Label1->SetCaption(QStringLiteral(RUVO_SUPPORT_LINE1));
    Label2->SetCaption(QStringLiteral(RUVO_SUPPORT_LINE2));
    DBGrid1->SetDataSource(DataSource1);
}

// The handlers the form data's connections may name. A new menu item or control event
// is its form data (Form1.ui) and an entry here.
THandlers TForm1::PublishedHandlers() {
    // A connection in the form data names its handler by these strings, so a handler reachable
    // from the form data needs an entry whose name matches exactly; each entry binds the method to
    // this form.
    return {
        {QStringLiteral("FormCreate"), Bind(this, &TForm1::FormCreate)},
        {QStringLiteral("FormShow"), Bind(this, &TForm1::FormShow)},
        {QStringLiteral("Edit1Exit"), Bind(this, &TForm1::Edit1Exit)},
        {QStringLiteral("Edit4Exit"), Bind(this, &TForm1::Edit4Exit)},
        {QStringLiteral("Edit1KeyPress"), Bind(this, &TForm1::Edit1KeyPress)},
        {QStringLiteral("Edit2KeyPress"), Bind(this, &TForm1::Edit2KeyPress)},
        {QStringLiteral("Edit3KeyPress"), Bind(this, &TForm1::Edit3KeyPress)},
        {QStringLiteral("Edit4KeyPress"), Bind(this, &TForm1::Edit4KeyPress)},
        {QStringLiteral("Edit5KeyPress"), Bind(this, &TForm1::Edit5KeyPress)},
        {QStringLiteral("Edit6KeyPress"), Bind(this, &TForm1::Edit6KeyPress)},
        {QStringLiteral("DBGrid1ColExit"), Bind(this, &TForm1::DBGrid1ColExit)},
        {QStringLiteral("DBGrid1DrawColumnCell"), Bind(this, &TForm1::DBGrid1DrawColumnCell)},
        {QStringLiteral("SpeedButton2Click"), Bind(this, &TForm1::SpeedButton2Click)},
        {QStringLiteral("SpeedButton3Click"), Bind(this, &TForm1::SpeedButton3Click)},
        {QStringLiteral("SpeedButton1Click"), Bind(this, &TForm1::SpeedButton1Click)},
        {QStringLiteral("BitBtn1Click"), Bind(this, &TForm1::BitBtn1Click)},
        {QStringLiteral("Image1MouseDown"), Bind(this, &TForm1::Image1MouseDown)},
        {QStringLiteral("Image1MouseUp"), Bind(this, &TForm1::Image1MouseUp)},
        {QStringLiteral("Image1MouseMove"), Bind(this, &TForm1::Image1MouseMove)},
        {QStringLiteral("N1Click"), Bind(this, &TForm1::N1Click)},
        {QStringLiteral("ImportItemClick"), Bind(this, &TForm1::ImportItemClick)},
        {QStringLiteral("ExportItemClick"), Bind(this, &TForm1::ExportItemClick)},
        {QStringLiteral("EntryTextTooLong"), Bind(this, &TForm1::EntryTextTooLong)},
        {QStringLiteral("DBGrid1EditTextTooLong"), Bind(this, &TForm1::DBGrid1EditTextTooLong)},
    };
}

// The queries are not in the form data, so their events are bound here.
void TForm1::BindComponentEvents() {
    // The post-error and scroll events belong to Query1 only; Query2 gets no handlers.
    Query1->OnPostError = Bind(this, &TForm1::Query1PostError);
    Query1->BeforeScroll = Bind(this, &TForm1::Query1BeforeScroll);
    Query1->AfterScroll = Bind(this, &TForm1::Query1AfterScroll);
}
