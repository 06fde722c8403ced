#include "app/Unit1.h"

#include "app/program_directory.h"
#include "artwork.h"
#include "forms/application.h"
#include "forms/events.h"
#include "register/register_file.h"
#include "sysutils/exceptions.h"
#include "ui_Form1.h"

struct TForm1::Components {
    TQuery Query1;
    TQuery Query2;
    TDataSource DataSource1;
};

TForm1::TForm1(TComponent *Owner) : TForm(Owner) {
    Ui_Form1 ui;
    ui.setupUi(this);
    DBGrid1 = ui.DBGrid1;
    Edit1 = ui.Edit1;
    Edit2 = ui.Edit2;
    Edit3 = ui.Edit3;
    Edit4 = ui.Edit4;
    Edit5 = ui.Edit5;
    Edit6 = ui.Edit6;
    Image1 = ui.Image1;
    SpeedButton2 = ui.SpeedButton2;
    Label1 = ui.Label1;
    Label2 = ui.Label2;
    BitBtn1 = ui.BitBtn1;
    SpeedButton1 = ui.SpeedButton1;
    SpeedButton3 = ui.SpeedButton3;
    Image2 = ui.Image2;
    Image3 = ui.Image3;
    Image4 = ui.Image4;
    CreateComponents();
    SetUpControls();
    BindEvents();

    ChangeToProgramDirectory();
    // Resolved in the working directory at the first statement, so a register that cannot
    // be opened is reported by FormCreate's first step.
    InstallRegisterDatabase();
    CloseOtherInstances();
}

TForm1::~TForm1() {
    RemoveTrayIcon();
    delete TrayIcon;
    TrayIcon = nullptr;
    // The grid watches Query1, which goes before the controls do.
    DBGrid1->SetDataSource(nullptr);
    if (Form1 == this) Form1 = nullptr;
}

void TForm1::CreateComponents() {
    components_ = std::make_unique<Components>();
    Query1 = &components_->Query1;
    Query1->RequestLive = true;
    Query2 = &components_->Query2;
    DataSource1 = &components_->DataSource1;
    DataSource1->DataSet = Query1;

    PopupMenu1 = new TPopupMenu(this);
    AddTransferMenuItems();
    N1 = new TMenuItem(this);
    N1->SetCaption(QStringLiteral("退出"));
    PopupMenu1->Add(N1);
}

void TForm1::SetUpControls() {
    SetCaption(QStringLiteral("Form1"));
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    Position = poDesktopCenter;
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    setFont(font);

    SetUpPictures();
    Label1->SetCaption(QStringLiteral(RUVO_SUPPORT_LINE1));
    Label2->SetCaption(QStringLiteral(RUVO_SUPPORT_LINE2));

    DBGrid1->Font->Color = clBlack;
    DBGrid1->SetDataSource(DataSource1);
    struct ColumnData {
        const char *fieldName;
        const char *title;
        bool readOnly;
    };
    static const ColumnData columns[] = {
        {"Qysh", "企业税号", false}, {"Qymc", "企业名称", false}, {"Frxm", "法人姓名", false},
        {"Gmrq", "购买日期", false}, {"Gmts", "购买天数", true},  {"Glry", "管理人员", false},
    };
    for (const ColumnData &data : columns) {
        TColumn *column = DBGrid1->Columns->Add();
        column->FieldName = QString::fromLatin1(data.fieldName);
        column->Title->Caption = QString::fromUtf8(data.title);
        column->ReadOnly = data.readOnly;
    }
}

void TForm1::SetUpPictures() {
    setWindowIcon(ApplicationIcon());
    const TDecodedPicture background = LoadBackground();
    if (background.Ok())
        Image1->Picture()->SetGraphic(background.Image);
    else if (Application)
        // The window works without its picture; the damage is reported, not hidden.
        Application->ShowException(
            Exception(QStringLiteral("The background picture cannot be read: %1").arg(background.Error)));
    Image1->PictureChanged();
    const std::pair<TImage *, TNotebook> notebooks[] = {
        {Image2, TNotebook::Grey}, {Image3, TNotebook::Blue}, {Image4, TNotebook::Red}};
    for (const auto &[image, colour] : notebooks) {
        image->Picture()->SetIcon(NotebookIcon(colour));
        image->PictureChanged();
    }
    BitBtn1->SetGlyph(SubmitGlyph());
}

void TForm1::BindEvents() {
    OnCreate = Bind(this, &TForm1::FormCreate);
    OnShow = Bind(this, &TForm1::FormShow);
    Edit1->OnExit = Bind(this, &TForm1::Edit1Exit);
    Edit4->OnExit = Bind(this, &TForm1::Edit4Exit);
    Edit1->OnKeyPress = Bind(this, &TForm1::Edit1KeyPress);
    Edit2->OnKeyPress = Bind(this, &TForm1::Edit2KeyPress);
    Edit3->OnKeyPress = Bind(this, &TForm1::Edit3KeyPress);
    Edit4->OnKeyPress = Bind(this, &TForm1::Edit4KeyPress);
    Edit5->OnKeyPress = Bind(this, &TForm1::Edit5KeyPress);
    Edit6->OnKeyPress = Bind(this, &TForm1::Edit6KeyPress);
    Query1->OnPostError = Bind(this, &TForm1::Query1PostError);
    Query1->BeforeScroll = Bind(this, &TForm1::Query1BeforeScroll);
    Query1->AfterScroll = Bind(this, &TForm1::Query1AfterScroll);
    DBGrid1->OnColExit = Bind(this, &TForm1::DBGrid1ColExit);
    DBGrid1->OnDrawColumnCell = Bind(this, &TForm1::DBGrid1DrawColumnCell);
    SpeedButton2->OnClick = Bind(this, &TForm1::SpeedButton2Click);
    SpeedButton3->OnClick = Bind(this, &TForm1::SpeedButton3Click);
    SpeedButton1->OnClick = Bind(this, &TForm1::SpeedButton1Click);
    BitBtn1->OnClick = Bind(this, &TForm1::BitBtn1Click);
    Image1->OnMouseDown = Bind(this, &TForm1::Image1MouseDown);
    Image1->OnMouseUp = Bind(this, &TForm1::Image1MouseUp);
    Image1->OnMouseMove = Bind(this, &TForm1::Image1MouseMove);
    N1->OnClick = Bind(this, &TForm1::N1Click);
}
