/*
 * Checks the main form built from its UI data. The first test reads the designed fonts, colours,
 * grid columns, menu and pictures from the form of a started program. Every other test goes
 * through FormFromData, which edits a copy of the data and builds TForm1 from that copy. The
 * Change table covers edits that should show up on the built form. The BadData table covers edits
 * that should make building throw an Exception whose message names the offending text.
 */
#include "forms/application.h"
#include "program_test_support.h"
#include "support/message_box_recorder.h"
#include "sysutils/exceptions.h"

#include <QAction>
#include <QFile>
#include <QFontInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The form's own data, as the program reads it.
QString FormData() {
    // The data is read from the Qt resource. If the open fails, the expectation reports it and an
    // empty string is returned, so each later count check of an edit also fails.
    QFile file(QStringLiteral(":/ruvo/Form1.ui"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
}

using Edits = std::vector<std::pair<const char *, const char *>>;

// The form built, without starting the program, from a copy of its form data with one
// text replaced.
class FormFromData {
  public:
    // The members are already built when this body runs, so the temporary program folder and the
    // shell recorder are in place. The edited data is written to Form1.ui in the session folder,
    // and TForm1 is built from that file's path, not from the resource.
    explicit FormFromData(const Edits &edits) {
        qputenv("XDG_RUNTIME_DIR", session_.path().toLocal8Bit());
        ResetUnitState();
        QString data = FormData();
        for (const auto &[from, to] : edits) {
            // Each edit changes one place: the text it replaces is in the data exactly once.
            EXPECT_EQ(data.count(QString::fromUtf8(from)), 1) << from;
            data.replace(QString::fromUtf8(from), QString::fromUtf8(to));
        }
        QFile file(session_.filePath(QStringLiteral("Form1.ui")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data.toUtf8());
        file.close();
        form_ = std::make_unique<TForm1>(nullptr, file.fileName());
    }
    // The arrow operator lets tests write form->Image1. Form() passes the raw pointer to the check
    // functions of the Change table.
    TForm1 *operator->() const { return form_.get(); }
    TForm1 *Form() const { return form_.get(); }

  private:
    TempProgramFolder folder_;
    ShellRecorder shell_;
    QTemporaryDir session_;
    // The form is declared last, so it is destroyed first, before the session folder holding its
    // file is removed.
    std::unique_ptr<TForm1> form_;
};

// Gives the captions in column order, so a test can pick a title by index.
QStringList Titles(TDBGrid *grid) {
    QStringList titles;
    for (int i = 0; i < grid->Columns->Count(); ++i)
        titles << grid->Columns->Items(i)->Title->Caption;
    return titles;
}

// This test uses the real start path through StartedProgram instead of an edited copy of the data.
TEST(FormData, TheFormAndGridCarryTheirDesignedFontsColoursAndColumns) {
    TempProgramFolder folder;
    ShellRecorder shell;
    StartedProgram program;
    TForm1 *form = program.Form();

    EXPECT_EQ(form->Color(), clBtnFace);
    EXPECT_EQ(form->FontColor(), clWindowText);
    EXPECT_EQ(form->PixelsPerInch, 96);
    EXPECT_EQ(form->font().family(), QStringLiteral("宋体"));
    EXPECT_EQ(form->font().pixelSize(), 12);
    EXPECT_FALSE(form->font().bold() || form->font().italic() || form->font().underline());
    // Edit2 has no font of its own in this check. It only shows that the form's pixel size reaches
    // its controls.
    EXPECT_EQ(form->Edit2->font().pixelSize(), 12); // the controls inherit it

    TDBGrid *grid = form->DBGrid1;
    EXPECT_EQ(grid->Color(), clWindow);
    EXPECT_EQ(grid->Font->Name, QStringLiteral("宋体"));
    EXPECT_EQ(grid->Font->Height, -12);
    EXPECT_EQ(grid->Font->Color, clBlack);
    EXPECT_EQ(grid->TitleFont->Name, QStringLiteral("宋体"));
    EXPECT_EQ(grid->TitleFont->Height, -12);
    EXPECT_EQ(grid->TitleFont->Color, clWindowText);
    EXPECT_FALSE(grid->TabStop());
    EXPECT_EQ(grid->DataSource(), form->DataSource1);

    // No layout is remembered, so a first start fits every column on screen. Worked out by
    // hand: in 宋体 (WenQuanYi Micro Hei) at 12 pixels a digit is 7 pixels and a Chinese
    // character 12. The tax number keeps room for its 20 digits (20 * 7 + 4 = 144) and the
    // date for yyyy/MM/dd (10 * 7 + 4 = 74); the other short columns take their four-character
    // title (4 * 12 + 4 = 52); the name takes what is left of the 676-pixel-wide grid once the
    // record indicator, the lines, the frame and a scroll bar's room are taken off.
    struct Column {
        const char *fieldName, *title;
        bool readOnly;
        int width;
    };
    const Column designed[] = {{"Qysh", "企业税号", false, 144}, {"Qymc", "企业名称", false, 268},
                               {"Frxm", "法人姓名", false, 52},  {"Gmrq", "购买日期", false, 74},
                               {"Gmts", "购买天数", true, 52},   {"Glry", "管理人员", false, 52}};
    // This is an ASSERT rather than an EXPECT, so the loop below never reads past the six rows of
    // the designed table.
    ASSERT_EQ(grid->Columns->Count(), 6);
    for (int i = 0; i < 6; ++i) {
        TColumn *column = grid->Columns->Items(i);
        EXPECT_EQ(column->FieldName, QLatin1String(designed[i].fieldName)) << i;
        EXPECT_EQ(column->Title->Caption, QString::fromUtf8(designed[i].title)) << i;
        EXPECT_EQ(column->ReadOnly, designed[i].readOnly) << i;
        EXPECT_EQ(column->Width(), designed[i].width) << i;
    }

    // The order counts: Import first, Export second, and the exit item N1 last.
    ASSERT_EQ(form->PopupMenu1->Items().size(), 3u);
    EXPECT_EQ(form->PopupMenu1->Items()[0], form->ImportItem);
    EXPECT_EQ(form->PopupMenu1->Items()[1], form->ExportItem);
    EXPECT_EQ(form->PopupMenu1->Items()[2], form->N1);

    // The icons are compared by what Shown reports for their handles against the expected notebook
    // colour, not by object identity.
    EXPECT_EQ(form->Image1->Picture()->Graphic(), LoadBackground().Image);
    const std::pair<TImage *, TNotebook> notebooks[] = {
        {form->Image2, TNotebook::Grey}, {form->Image3, TNotebook::Blue}, {form->Image4, TNotebook::Red}};
    for (const auto &[image, colour] : notebooks) {
        TIcon icon;
        icon.Assign(image->Picture());
        EXPECT_EQ(Shown(icon.Handle()), NotebookShown(colour)) << image->objectName().toStdString();
    }
}

// The background path is pointed at another resource. Building must then raise exactly one
// critical box that names the path and leave Image1 empty. Edit1 keeping its designed geometry
// shows that the rest of the form was still built.
TEST(FormData, APictureThatCannotBeReadIsReportedAndTheFormIsBuiltWithoutIt) {
    MessageBoxRecorder boxes;
    FormFromData form(Edits{{":/ruvo/background.jpg", ":/ruvo/submit.bmp"}});
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].Icon, QMessageBox::Critical);
    EXPECT_TRUE(boxes.boxes[0].Text.contains(QLatin1String(":/ruvo/submit.bmp")));
    EXPECT_TRUE(form->Image1->Picture()->Empty());
    EXPECT_EQ(form->Edit1->geometry(), QRect(9, 498, 126, 20));
}

// One value of the form data changed, and where the built form shows it.
struct Change {
    const char *name;
    Edits edits;
    std::function<void(TForm1 *)> check;
};

// Each from-text must occur exactly once in the data, which is why some edits carry surrounding
// context. FormSize includes the windowTitle tail so that only the form's own rect matches.
// ReadOnlyColumn includes the column's closing tag so that only the last true of a column matches.
const Change changes[] = {
    {"Caption",
     {{"<string>Form1</string>", "<string>税票</string>"}},
     [](TForm1 *f) { EXPECT_EQ(f->Caption(), QStringLiteral("税票")); }},
    {"WindowFlags",
     {{"Qt::Tool|Qt::FramelessWindowHint|Qt::WindowStaysOnTopHint", "Qt::Tool|Qt::FramelessWindowHint"}},
     [](TForm1 *f) {
         EXPECT_FALSE(f->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
         EXPECT_TRUE(f->windowFlags().testFlag(Qt::FramelessWindowHint));
     }},
    {"Position",
     {{"<enum>poDesktopCenter</enum>", "<enum>poDesigned</enum>"}},
     [](TForm1 *f) { EXPECT_EQ(f->Position, poDesigned); }},
    {"FormSize",
     {{"<width>678</width><height>582</height></rect></property>\n  <property name=\"windowTitle\"",
       "<width>600</width><height>500</height></rect></property>\n  <property name=\"windowTitle\""}},
     [](TForm1 *f) { EXPECT_EQ(f->size(), QSize(600, 500)); }},
    {"FormColour",
     {{"<enum>clBtnFace</enum>", "<enum>clYellow</enum>"}},
     [](TForm1 *f) {
         EXPECT_EQ(f->Color(), clYellow);
         EXPECT_EQ(f->palette().color(QPalette::Window), QColor(Qt::yellow));
     }},
    {"FormFont",
     {{"<property name=\"font\"><font><family>宋体</family><pointsize>9</pointsize>",
       "<property name=\"font\"><font><family>宋体</family><pointsize>12</pointsize>"}},
     [](TForm1 *f) {
         // Points become pixels at the form's density: 12 points at 96 pixels per inch is 12 * 96
         // / 72 = 16. The designed 9 points gives 12.
         EXPECT_EQ(f->font().pixelSize(), 16);
         EXPECT_EQ(f->Edit1->font().pixelSize(), 16);
     }},
    {"Density",
     {{"<number>96</number>", "<number>120</number>"}},
     [](TForm1 *f) {
         EXPECT_EQ(f->PixelsPerInch, 120);
         // At 120 pixels per inch the same 9 points becomes 9 * 120 / 72 = 15. The grid's
         // Font->Height follows as -15, just as -12 matches 12 pixels at 96.
         EXPECT_EQ(f->font().pixelSize(), 15);
         EXPECT_EQ(f->DBGrid1->Font->Height, -15);
     }},
    {"GridFontColour",
     {{"<enum>clBlack</enum>", "<enum>clRed</enum>"}},
     [](TForm1 *f) { EXPECT_EQ(f->DBGrid1->Font->Color, clRed); }},
    {"GridColour",
     {{"<enum>clWindow</enum>", "<enum>clLime</enum>"}},
     [](TForm1 *f) { EXPECT_EQ(f->DBGrid1->Color(), clLime); }},
    {"TitleFont",
     {{"<property name=\"TitleFont\" stdset=\"0\"><font><family>宋体</family><pointsize>9</pointsize>",
       "<property name=\"TitleFont\" stdset=\"0\"><font><family>黑体</family><pointsize>9</pointsize>"}},
     [](TForm1 *f) {
         EXPECT_EQ(f->DBGrid1->TitleFont->Name, QStringLiteral("黑体"));
         // Only the title font changes; the grid's body font keeps its designed family.
         EXPECT_EQ(f->DBGrid1->Font->Name, QStringLiteral("宋体"));
     }},
    {"Notebook",
     {{"notebook_grey.ico", "notebook_red.ico"}},
     [](TForm1 *f) {
         TIcon icon;
         icon.Assign(f->Image2->Picture());
         EXPECT_EQ(Shown(icon.Handle()), NotebookShown(TNotebook::Red));
     }},
    {"ColumnTitle",
     {{"<string>企业名称</string>", "<string>企业全称</string>"}},
     [](TForm1 *f) { EXPECT_EQ(Titles(f->DBGrid1)[1], QStringLiteral("企业全称")); }},
    {"ColumnField",
     {{"<string>Glry</string>", "<string>Lxdh</string>"}},
     [](TForm1 *f) { EXPECT_EQ(f->DBGrid1->Columns->Items(5)->FieldName, QStringLiteral("Lxdh")); }},
    {"ReadOnlyColumn",
     {{"<bool>true</bool></property>\n   </column>", "<bool>false</bool></property>\n   </column>"}},
     [](TForm1 *f) { EXPECT_FALSE(f->DBGrid1->Columns->Items(4)->ReadOnly); }},
    {"Place",
     {{"<x>9</x><y>498</y><width>126</width>", "<x>19</x><y>498</y><width>100</width>"}},
     [](TForm1 *f) { EXPECT_EQ(f->Edit1->geometry(), QRect(19, 498, 100, 20)); }},
    {"TabOrder",
     {{"<tabstop>Edit2</tabstop>\n  <tabstop>Edit3</tabstop>",
       "<tabstop>Edit3</tabstop>\n  <tabstop>Edit2</tabstop>"}},
     [](TForm1 *f) { EXPECT_EQ(f->Edit1->nextInFocusChain(), f->Edit3); }},
    {"MenuCaption",
     {{"<string>退出</string>", "<string>关闭</string>"}},
     [](TForm1 *f) { EXPECT_EQ(f->N1->Caption(), QStringLiteral("关闭")); }},
    // Another item is form data and a handler: here the close cross's, which narrows.
    {"MenuItemAdded",
     {{"<addaction name=\"N1\"/>", "<addaction name=\"N1\"/>\n   <addaction name=\"N2\"/>"},
      {"<action name=\"N1\">",
       "<action name=\"N2\"><property name=\"text\"><string>收起</string></property></action>\n  "
       "<action name=\"N1\">"},
      {"</connections>", "<connection><sender>N2</sender><signal>OnClick</signal><receiver>Form1</receiver>"
                         "<slot>SpeedButton2Click</slot></connection>\n </connections>"}},
     [](TForm1 *f) {
         ASSERT_EQ(f->PopupMenu1->Items().size(), 4u);
         EXPECT_EQ(f->PopupMenu1->Items()[2], f->N1);
         TMenuItem *added = f->PopupMenu1->Items()[3];
         EXPECT_EQ(added->Caption(), QStringLiteral("收起"));
         // Triggering the new item's action must run SpeedButton2Click, whose effect shows as a
         // width of 0.
         added->Action()->trigger();
         EXPECT_EQ(f->Width(), 0);
     }},
    {"HandlerRebound",
     {{"<slot>SpeedButton1Click</slot>", "<slot>SpeedButton2Click</slot>"}},
     [](TForm1 *f) {
         f->SpeedButton1->click();
         EXPECT_EQ(f->Width(), 0); // the close cross's handler narrowed the window
         EXPECT_EQ(BrowseMode, 1); // and entry mode was not entered
     }},
};

// GoogleTest uses this to print a parameter in failure output. Without it, the struct with its
// std::function would be dumped as raw bytes.
void PrintTo(const Change &change, std::ostream *os) {
    *os << change.name;
}

class FormDataChange : public ::testing::TestWithParam<Change> {};

TEST_P(FormDataChange, TheBuiltFormShowsTheChangedValue) {
    FormFromData form(GetParam().edits);
    GetParam().check(form.Form());
}

// GoogleTest test names may only hold letters, digits and underscores. Each name in the table
// keeps to that.
INSTANTIATE_TEST_SUITE_P(Values, FormDataChange, ::testing::ValuesIn(changes),
                         [](const auto &info) { return std::string(info.param.name); });

// Form data that names what nothing publishes, and what the reader says of it.
struct BadData {
    const char *name;
    Edits edits;
    // Usually the new, unknown text is what the message names. HandlerOfAnotherKind names the
    // event OnColExit instead. ControlMissing names Edit6, which the data still refers to after
    // the control is renamed.
    const char *named; // the message names it
};

const BadData badData[] = {
    {"UnknownProperty", {{"name=\"Position\"", "name=\"Positon\""}}, "Positon"},
    {"UnknownColour", {{"<enum>clBtnFace</enum>", "<enum>clPurple</enum>"}}, "clPurple"},
    {"UnknownEnumeration",
     {{"<enum>poDesktopCenter</enum>", "<enum>poScreenCenter</enum>"}},
     "poScreenCenter"},
    {"NotANumber", {{"<number>96</number>", "<number>96px</number>"}}, "96px"},
    {"UnknownClass", {{"class=\"TEdit\" name=\"Edit6\"", "class=\"TMemo\" name=\"Edit6\""}}, "TMemo"},
    {"UnknownHandler", {{"<slot>N1Click</slot>", "<slot>N1Clicked</slot>"}}, "N1Clicked"},
    {"UnknownEvent", {{"<signal>OnColExit</signal>", "<signal>OnColumnExit</signal>"}}, "OnColumnExit"},
    {"HandlerOfAnotherKind", {{"<slot>DBGrid1ColExit</slot>", "<slot>Image1MouseMove</slot>"}}, "OnColExit"},
    {"UnknownTabStop", {{"<tabstop>Edit6</tabstop>", "<tabstop>Edit7</tabstop>"}}, "Edit7"},
    {"ControlMissing", {{"name=\"Edit6\"", "name=\"Edit7\""}}, "Edit6"},
};

void PrintTo(const BadData &data, std::ostream *os) {
    *os << data.name;
}

class FormDataRefused : public ::testing::TestWithParam<BadData> {};

// Building without a throw is a failure. An exception other than Exception escapes this catch, and
// GoogleTest reports it as a failure of its own.
TEST_P(FormDataRefused, BuildingFailsNamingWhatDoesNotFit) {
    try {
        FormFromData form(GetParam().edits);
        ADD_FAILURE() << "the form was built";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String(GetParam().named))) << e.Message().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Data, FormDataRefused, ::testing::ValuesIn(badData),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
