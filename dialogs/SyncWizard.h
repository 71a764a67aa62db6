#pragma once

#include "core/SyncDocument.h"
#include "core/vuskSync_Flags.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QRadioButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class SyncProxy;
class vuskButton;
class vuskMenuBar;
class vuskSheet;

// The wizard that makes a new configuration page by page, or edits the header of an open one (properties).
// It works on its own document `syncdoc`; the caller copies the configuration in, calls SetNew or
// SetProperties, shows the wizard modally and reads Tag:
//   ""            cancelled (Abbrechen, Esc or the close box)
//   "*"           properties confirmed; syncdoc holds the edited header fields
//   "*" + path    a configuration was written from a template at path
//   path          a new configuration made by hand; syncdoc holds its header, the caller saves it at path
// and, for a direct synchronisation, T_Verz2 (the second folder).
//
// Pages: 1 mode, 2 name, 3 location type, 4 location details, 0 the two folders of a direct
// synchronisation, 5 data options; from a template: 100 the choice of template, 101 the values of its
// placeholders, 102 the files and folders. Modes: 1 pellvar, 2 galdern, 3 brannock, 4 update, 5 directsync; 0 none.
// Location codes: 1 ftp, 3 http (WebDAV), 4 http script, 6 https (WebDAV), 7 https script, 8 network
// share, 9 local folder, 10 direct synchronisation, 11 several sources, 0 none.
class SyncWizard : public QDialog
{
    Q_OBJECT

public:
    explicit SyncWizard(QWidget* owner = nullptr);
    ~SyncWizard() override;

    void SetNew();
    void SetProperties();

    SyncDocument syncdoc;
    QString Proxy; // the proxy of the connection test
    QString Tag;

    // Header, left navigation (1 to 5; 0 unused), pages and the bottom row.
    QLabel* Picture1;
    QLabel* PictureLogo;
    std::array<vuskButton*, 6> vuskButton1{};
    QStackedWidget* Pages;
    QHash<int, QWidget*> Register;
    vuskButton* vuskButton_Cancel;
    vuskButton* vuskButton_Prev;
    vuskButton* vuskButton_Next;

    // Page 1.
    std::array<QRadioButton*, 5> Option1{};
    // Page 2.
    QLabel* Label13;
    QLineEdit* T_Name;
    QLabel* Label8;
    // Page 0.
    QLabel* Label3;
    QLineEdit* T_Verz1;
    vuskButton* vuskButton3;
    QLabel* Label16;
    QLineEdit* T_Verz2;
    vuskButton* vuskButton4;
    // Page 3.
    std::array<QRadioButton*, 5> Option_Typ{};
    QComboBox* ComboWeb;
    // Page 4.
    QLabel* LabelServer;
    QLineEdit* T_Url;
    QPlainTextEdit* T_Url2;
    vuskButton* vuskButton2;
    QCheckBox* Check_Proxy;
    QString Check_ProxyTag; // the proxy part of the location, "" none
    QLabel* L_Url1;
    QLabel* L_Url2;
    QLabel* LabelAuth;
    QLabel* L_Auth1;
    QLineEdit* T_AuthUser;
    QCheckBox* Check_AuthUser;
    QLabel* L_Auth2;
    QLineEdit* T_AuthPwd;
    QCheckBox* Check_AuthPwd;
    vuskButton* vuskButton_Test;
    // Page 5.
    QCheckBox* Check1; // zip
    QCheckBox* Check2; // encrypt
    QCheckBox* Check3; // version
    QCheckBox* Check4; // readonly
    QCheckBox* Check5; // writeonly
    QToolButton* C_PwdMenu;
    vuskButton* vuskButton_Spez;
    QMenu* menu_pwdpopup;
    QAction* menu_pwd1;
    QAction* menu_pwd2;
    // Page 100.
    QLabel* Label19;
    QRadioButton* Option2; // manuell anlegen
    QRadioButton* Option3; // folgende Vorlage verwenden
    vuskSheet* vuskSheet1; // the templates: text the name, tag the file
    // Page 101: row n is Label1[n] and Text1[n], n from 1 (element 0 unused); Label1[1] "#" marks the
    // first row as free.
    QList<QLabel*> Label1;
    QList<QLineEdit*> Text1;
    // Page 102.
    QLabel* Label20;
    vuskSheet* vuskSheet2; // the items: text the shown path, tag the stored name, "\n" and the variable
    vuskMenuBar* vuskMenuBar1;
    QLabel* Label21;

    int CurrentPage() const { return m_currentPage; }
    int Mode() const { return m_mode; }
    int LastPage() const { return m_mode == 3 || m_mode == 4 ? 4 : 5; }
    int LocationType() const { return m_locationType; }

    void ShowPage(int page);
    // The location fields and their text.
    int GetLocationType() const;
    void SetLocationType(int code);
    QString BuildSyncFolder() const;
    void ParseSyncFolder(const QString& location);
    QString GetSourceList() const;
    void ConvertUrlForType();
    // The data options and their flag words.
    void ApplyFlags(const QString& flags);
    QString CollectFlags();
    void EnableDataOptions();
    // Templates: 1 when page 101 received rows, 2 when the chosen template has no placeholder, 0 when none is
    // chosen or it cannot be read (the reason was shown).
    int LoadTemplateFields();
    void AddTemplateField(const QString& name, const QString& def);
    // The text of the first row named name, "" when there is none.
    QString GetTemplateField(const QString& name) const;
    // Writes the configuration of the chosen template; true with Tag "*" and its path, false when the user
    // cancelled the save dialog or the file could not be made (the reason was shown).
    bool CreateFromTemplate();

    // The folders searched for "*.template.sync": the program folder, then "vusk/templates/" in
    // $XDG_DATA_HOME and in each folder of $XDG_DATA_DIRS; each with a trailing separator.
    static QStringList TemplateFolders();
    // The templates found there, sorted by file name ignoring case; a name found again in a later folder
    // is left out.
    static QStringList TemplateFiles();
    // The first placeholder of a line: the text before it, its name, its default (a leading "=" removed)
    // and the rest after it; false when the line does not hold both "{%" and "}".
    struct Placeholder
    {
        QString before;
        QString name;
        QString def;
        QString rest;
    };
    static bool FirstPlaceholder(const QString& line, Placeholder& found);
    // The line with every placeholder replaced by value(name), again from the start after each one, so a
    // value that holds a placeholder is filled in turn; false when that goes on past a bound.
    static bool FillLine(QString& line, const std::function<QString(const QString&)>& value);

    // The type word of a mode ("" for 0) and its default name.
    static QString TypeWord(int mode);
    static QString DefaultName(int mode);
    // The name with the characters a file name cannot hold removed, or the mode's default name when none
    // is left; at most 250 bytes, so ".sync" and a number still fit.
    static QString BaseFileName(const QString& name, int mode);
    // The first "<base>.sync", "<base> (2).sync", ... that does not exist in folder.
    static QString FreeFileName(const QString& folder, const QString& base);

    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void buildPages();
    void buildHeader();
    QVBoxLayout* buildNavigation();
    QWidget* buildModePage();
    QWidget* buildNamePage();
    QWidget* buildFoldersPage();
    QWidget* buildLocationTypePage();
    QWidget* buildLocationPage();
    QWidget* buildOptionsPage();
    void arrangeForm(QVBoxLayout* left);
    void connectPages();
    void buildTemplatePages();
    void fillTemplateList();
    void addTemplateItem(const QString& kind);
    void removeTemplateItem();
    void nextClicked();
    void prevClicked();
    void finish();
    void applyToDocument();
    void modeChosen(int index);
    void navigate(int index);
    void locationTypeChosen();
    void pickFolder(QLineEdit* box);
    void showUrlExamples();
    void showAuthFields();
    void urlLeft();
    void proxyClicked();
    void connectionTest();
    void readonlyClicked(QCheckBox* clicked, QCheckBox* other);
    void versioningClicked();
    void showKeyMenu();
    void specialOptions();
    void storeKey();
    bool propertiesMode() const;
    bool isInternet(int code) const { return code >= 1 && code <= 7; }

    int m_currentPage = 0;
    int m_mode = 1;
    int m_locationType = 9;
    vuskSync_Flags m_flags;
    QString m_rememberedHost;
    // A location whose scheme the fields cannot hold goes back unchanged while the location pages are
    // untouched.
    QString m_unparsedLocation;
    bool m_locationEdited = false;
    bool m_parsing = false;
    std::unique_ptr<SyncProxy> m_proxyDialog;
};
