/*
 * Registers the window control command, whose subcommands select a main page, picture the main
 * window, open a dialog filled with sample or current data and picture it, put up a notice page,
 * and reset or read the longest stall. Every picture goes through Save, which shows the widget,
 * lets pending events run, writes its visible texts to FILE.txt through ShownTexts and grabs it as
 * a PNG at FILE. Dialog picks the window by kind; windows owned by the main form are hidden again
 * afterwards, while dialogs built on the stack are destroyed when their branch ends. Replies carry
 * code 0 with a message or 1 with an error text.
 */
#include "ui/WindowCommands.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <string>
#include <vector>

#include "core/AppUpgrade.h"
#include "core/Control.h"
#include "core/DateTime.h"
#include "core/ViewState.h"
#include "send/SendInfo.h"
#include "share/SharePathInfo.h"
#include "sharedown/ShareDownInfo.h"
#include "ui/ConnComputerForm.h"
#include "ui/Dialogs.h"
#include "ui/EditionListForm.h"
#include "ui/JoinGroupForm.h"
#include "ui/MainForm.h"
#include "ui/MainPages.h"
#include "ui/NetworkStatusForm.h"
#include "ui/NetworkWindows.h"
#include "ui/PreviewForm.h"
#include "ui/QtText.h"
#include "ui/SelectRestoreForm.h"
#include "ui/SettingForm.h"
#include "ui/ShareExplorerForm.h"
#include "ui/UninstallForm.h"
#include "ui/view/ViewRows.h"

using QtText::Q;

namespace {
// Failure reply: code 1, no output, the text as error.
TControlReply Fail(const std::string& text) {
  return {1, "", text};
}

// The texts a window shows, one per line, for the checks that each face
// speaks one language: captions, labels, buttons, tabs, headers, rows, list
// and combo entries, edits and tool bar actions of its visible widgets.
QStringList ShownTexts(QWidget* top) {
  QStringList texts;
  auto add = [&](const QString& t) {
    // Rich text, such as row hints, is reduced to plain text first so markup never reaches the
    // list; each non-blank line is kept trimmed.
    QString plain = Qt::mightBeRichText(t) ? QTextDocumentFragment::fromHtml(t).toPlainText() : t;
    for (const QString& line : plain.split('\n', Qt::SkipEmptyParts))
      if (!line.trimmed().isEmpty()) texts << line.trimmed();
  };
  add(top->windowTitle());
  QList<QWidget*> widgets = top->findChildren<QWidget*>();
  // The window itself is examined as well as its descendants.
  widgets.prepend(top);
  for (QWidget* w : widgets) {
    // isVisibleTo skips widgets hidden inside the window, such as other tabs' pages, even before
    // the window itself is shown.
    if (w != top && !w->isVisibleTo(top)) continue;
    if (auto* l = qobject_cast<QLabel*>(w)) add(l->text());
    if (auto* b = qobject_cast<QAbstractButton*>(w)) add(b->text());
    if (auto* g = qobject_cast<QGroupBox*>(w)) add(g->title());
    if (auto* t = qobject_cast<QTabWidget*>(w))
      for (int i = 0; i < t->count(); ++i) add(t->tabText(i));
    if (auto* c = qobject_cast<QComboBox*>(w))
      for (int i = 0; i < c->count(); ++i) add(c->itemText(i));
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
      add(e->text());
      add(e->placeholderText());
    }
    // Long edits contribute at most their first 2000 characters.
    if (auto* e = qobject_cast<QPlainTextEdit*>(w)) add(e->toPlainText().left(2000));
    if (auto* e = qobject_cast<QTextEdit*>(w)) add(e->toPlainText().left(2000));
    if (auto* list = qobject_cast<QListWidget*>(w))
      for (int i = 0; i < list->count() && i < 200; ++i) add(list->item(i)->text());
    if (auto* bar = qobject_cast<QToolBar*>(w))
      for (QAction* a : bar->actions())
        if (a->isVisible()) add(a->text());
    if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
      QTreeWidgetItem* header = tree->headerItem();
      for (int c = 0; c < header->columnCount(); ++c)
        if (!tree->isColumnHidden(c)) add(header->text(c));
      // The file trees' rows are this machine's file names, not texts.
      if (tree->objectName() == "vstSelectPath") continue;
      int rows = 0;
      // The count includes hidden rows, so the 200 limit applies to rows walked, not to rows
      // added.
      for (QTreeWidgetItemIterator it(tree); *it && rows < 200; ++it, ++rows)
        if (!(*it)->isHidden())
          for (int c = 0; c < tree->columnCount(); ++c) add((*it)->text(c));
    }
    if (auto* table = qobject_cast<QTableWidget*>(w)) {
      for (int c = 0; c < table->columnCount(); ++c)
        if (auto* h = table->horizontalHeaderItem(c)) add(h->text());
      for (int r = 0; r < table->rowCount() && r < 50; ++r)
        for (int c = 0; c < table->columnCount(); ++c)
          if (auto* item = table->item(r, c)) add(item->text());
    }
  }
  return texts;
}

// The picture, and beside it (FILE.txt) the texts it shows.
bool Save(QWidget* w, const std::string& file) {
  // Showing and raising, then five rounds of event processing, let layouts and pending paints run
  // before texts are read and the picture is grabbed.
  w->show();
  w->raise();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  QFile texts(QString::fromStdString(file + ".txt"));
  // A text file that cannot be opened is skipped silently; the result reports only whether the PNG
  // was written.
  if (texts.open(QIODevice::WriteOnly | QIODevice::Truncate))
    texts.write(ShownTexts(w).join('\n').toUtf8() + '\n');
  return w->grab().save(QString::fromStdString(file), "PNG");
}

// Returns the first backup item of the first destination that has one and sets root to that
// destination; with none, returns an empty string and leaves root as it was.
std::string FirstSendItem(std::string* root) {
  for (const auto& id : SendRootItemInfoReadUtil::ReadNetworkDesList())
    for (const auto& s : SendRootItemInfoReadUtil::ReadBackupList(id)) {
      if (root) *root = id;
      return s;
    }
  return "";
}

// A sample of each preview kind, as an owner would send it.
TPreviewResult SamplePreview(const std::string& kind) {
  // Each kind fills the fields its preview page shows; an unknown kind leaves FilePath empty,
  // which Dialog reports as an unknown preview.
  TPreviewResult r;
  r.Done = true;
  r.DataMade = true;
  if (kind == "picture") {
    r.FilePath = "D:\\照片\\harbour.jpg";
    // The picture is drawn in memory, a gradient sky, a dark band and a disc, then encoded as JPG
    // into Data as received bytes would be.
    QImage image(480, 320, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 320);
    sky.setColorAt(0, QColor(90, 150, 220));
    sky.setColorAt(1, QColor(250, 220, 170));
    p.fillRect(image.rect(), sky);
    p.setBrush(QColor(40, 70, 110));
    p.drawRect(0, 230, 480, 90);
    p.setBrush(QColor(255, 240, 200));
    p.drawEllipse(QPoint(360, 90), 40, 40);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    r.Data.assign(bytes.constData(), size_t(bytes.size()));
  } else if (kind == "text") {
    r.FilePath = "D:\\日志\\server.log";
    r.Data =
        "2026-12-13 09:00:01 start\n2026-12-13 09:00:02 listening on 8585\n"
        "2026-12-13 09:01:17 connection from 192.168.1.20\n2026-12-13 09:01:18 share "
        "D:\\Projects opened\n2026-12-13 09:05:40 12 files sent\n";
  } else if (kind == "excel") {
    r.FilePath = "D:\\报表\\sales.xlsx";
    r.Sheet.ColCount = 5;
    // Twelve rows of five cells; the fourth cell is empty when i is a multiple of 3, so rows 3, 6,
    // 9 and 12 leave it blank.
    for (int i = 1; i <= 12; ++i)
      r.Sheet.Rows.push_back({"Region " + std::to_string(i), std::to_string(i * 1200),
                              std::to_string(i * 37), i % 3 ? "North" : "",
                              "2026-0" + std::to_string(1 + i % 9)});
  } else if (kind == "archive") {
    r.FilePath = "D:\\下载\\release.zip";
    r.Entries = {{"docs", 0, TDateTime(46000.4), true},
                 {"readme.txt", 2048, TDateTime(46001.5), false},
                 {"setup.exe", 5242880, TDateTime(46002.6), false},
                 {"license.rtf", 30720, TDateTime(46003.7), false}};
  } else if (kind == "music") {
    r.FilePath = "D:\\音乐\\morning.mp3";
    r.Music = {"Morning", "The Harbour Band", "First Light", "1999"};
  } else if (kind == "word") {
    r.FilePath = "D:\\文档\\report.docx";
    r.Text = "Quarterly report\r\nSales grew in every region this quarter.";
  }
  // The kind follows from the file path through PreviewKind::Of, not from the kind argument.
  r.Kind = PreviewKind::Of(r.FilePath);
  return r;
}

TControlReply Dialog(TfrmMainForm* form, const std::string& kind, const std::string& file) {
  bool ok = false;
  // The sample is picked by the text after the 8 characters of preview-, so preview-text gives
  // text.
  if (kind.rfind("preview-", 0) == 0) {
    TPreviewResult r = SamplePreview(kind.substr(8));
    if (r.FilePath.empty()) return Fail("unknown preview: " + kind);
    TfrmPreView preview(form);
    // The window is put on screen before Prepare and ShowResult fill it.
    preview.show();
    QApplication::processEvents();
    preview.Prepare(r.FilePath, "PC");
    preview.ShowResult(r);
    ok = Save(&preview, file);
    preview.hide();
  } else if (kind == "explorer") {
    TfrmRestoreExplorer explorer(form);
    std::string root = "D:\\共享\\项目";
    explorer.Prepare(root, "PC", false, false);
    // The listing is fed straight into the explorer's model: two folders, two files, and one
    // folder checked.
    TExplorerTree& tree = explorer.Model().Explorer();
    for (const char* f : {"设计", "资料"})
      tree.AddListed({root + "\\" + f, false, -1, TDateTime(0)});
    tree.AddListed({root + "\\计划.docx", true, 48128, TDateTime(46001.4)});
    tree.AddListed({root + "\\预算.xlsx", true, 20480, TDateTime(46002.6)});
    tree.SetChecked(tree.Find(root + "\\资料"), true);
    // A search is started, given two results and stopped; Pump and ShowSearchPage then run so the
    // picture shows the finished search page.
    explorer.Search("预算");
    explorer.Model().Search().AddTopOrdered(
        {root + "\\资料\\预算2025.xlsx", true, 18944, TDateTime(45700.3)});
    explorer.Model().Search().AddTopOrdered(
        {root + "\\预算.xlsx", true, 20480, TDateTime(46002.6)});
    explorer.Model().StopSearch();
    explorer.Pump();
    explorer.ShowSearchPage();
    ok = Save(&explorer, file);
    explorer.hide();
  } else if (kind == "upgrade") {
    AppUpgrade::TResult newer;
    newer.Outcome = AppUpgrade::TOutcome::Newer;
    newer.Info = {"16.5", "https://dovecotebridge.example.org/download"};
    // The dialog is modal: its picture is taken from inside its own loop.
    QTimer::singleShot(0, form, [&] {
      // Runs inside the message box's own loop, entered by ShowUpgradeResult below; the box is
      // found by object name, pictured and rejected to end that loop, so ok is set before
      // ShowUpgradeResult returns.
      auto* box = form->findChild<QMessageBox*>("UpgradeBox");
      ok = box && Save(box, file);
      if (box) box->reject();
    });
    form->ShowUpgradeResult(newer, AppUpgrade::ResultText(newer, false));
  } else if (kind == "survey") {
    // Built with the current directory as its data folder; two reasons are ticked and every box is
    // filled.
    TfrmUnstall survey(".", form);
    survey.ReasonList()->item(1)->setCheckState(Qt::Checked);
    survey.ReasonList()->item(5)->setCheckState(Qt::Checked);
    survey.OtherBox()->setText(QString::fromUtf8("需要更快的传输"));
    survey.SuggestionBox()->setPlainText(QString::fromUtf8("希望支持手机"));
    survey.EmailBox()->setText("user@mail.example");
    // Called directly instead of waiting for the half-second timer, so the uninstall button's
    // state is already current in the picture.
    survey.UpdateButton();
    ok = Save(&survey, file);
  } else if (kind == "restore") {
    TfrmSelectRestore dialog(form);
    dialog.Prepare("D:\\文档\\report.docx", "PC", "Office", true);
    dialog.SetThen(TDownThen::Explorer);
    ok = Save(&dialog, file);
  } else if (kind == "send") {
    TfrmSelectSendItem dialog(form);
    // Uses the first stored send item and its destination when one exists; otherwise both lists
    // are empty.
    std::string root, source = FirstSendItem(&root);
    std::vector<std::string> sources;
    if (!source.empty()) sources.push_back(source);
    dialog.Prepare(sources, root.empty() ? std::vector<std::string>{} : std::vector{root},
                   TSendPage::DestinationRows());
    ok = Save(&dialog, file);
  } else if (kind == "send-sources") {
    TfrmSelectSendItem dialog(form);
    // No sources and no destination preselected.
    dialog.Prepare({}, {}, TSendPage::DestinationRows());
    ok = Save(&dialog, file);
  } else if (kind == "schedule") {
    TfrmJobSetting dialog(form);
    std::string source = FirstSendItem(nullptr);
    // A stored send item when one exists, otherwise a fixed sample path.
    dialog.Prepare(source.empty() ? "/home/report.txt" : source, {4, 1, 9});
    ok = Save(&dialog, file);
  } else if (kind == "share") {
    TfrmSelectShare dialog(form);
    dialog.Prepare(SharePathInfoReadUtil::ReadNetworkShareList());
    ok = Save(&dialog, file);
  } else if (kind == "send-speed" || kind == "down-speed") {
    // Both speed dialogs share one class; only the title and label differ with the kind.
    bool send = kind == "send-speed";
    TfrmSpeedLimit dialog(Q(Face::tr(send ? "传输速度" : "下载速度")),
                          Q(Face::tr(send ? "限制在:  " : "限制到：  ")), form);
    dialog.Prepare({true, 1, 5});
    ok = Save(&dialog, file);
  } else if (kind == "send-log" || kind == "down-log") {
    TfrmTransLog log(form);
    std::vector<TLogRow> done, failed;
    std::string item;
    if (kind == "send-log") {
      std::string root;
      item = FirstSendItem(&root);
      // Completed entries carry their time as text; incomplete ones get an empty time.
      if (auto info = SendItemInfoReadUtil::ReadItem(root, item)) {
        for (const auto& l : info->SendCompletedLogList)
          done.push_back({l.FilePath, LogTimeText(l.SendTime)});
        for (const auto& l : info->SendIncompletedLogList) failed.push_back({l.FilePath, ""});
      }
    } else {
      // The download log shows the first download record, if any.
      auto all = ShareDownInfoReadUtil::ReadAll();
      if (!all.empty()) {
        item = all.front()->SharePath;
        for (const auto& l : all.front()->ShareDownCompletedLogList)
          done.push_back({l.FilePath, LogTimeText(l.DownTime)});
        for (const auto& l : all.front()->ShareDownIncompletedLogList)
          failed.push_back({l.FilePath, ""});
      }
    }
    // With no item found, the log is titled log and its lists stay empty.
    log.ShowLog(item.empty() ? "log" : item, done, failed);
    ok = Save(&log, file);
    log.hide();
  } else if (kind == "local") {
    // Page 1 of the local selection window is shown before its picture.
    form->LocalSelect()->ShowPage(1);
    ok = Save(form->LocalSelect(), file);
    form->LocalSelect()->hide();
  } else if (kind == "popup") {
    const TPopupNotice& n = MainView().Popup;
    // A sample notice is put up only when the main view's popup serial is 0; otherwise the hint
    // window is pictured as it stands.
    if (n.Serial == 0) {
      form->HintForm()->ShowNotice(Q(Face::tr("Receive File Completed")),
                                   QDir::homePath() + "/report.pdf", Q(Face::tr("Receive From")),
                                   "office", true, 30);
    }
    ok = Save(form->HintForm(), file);
  } else if (kind == "network-status" || kind == "network-mycomputer") {
    TfrmNeworkStatus* status = form->NetworkWindows()->StatusForm();
    // One form serves both kinds; the kind only chooses the page index.
    status->ShowPage(kind == "network-status" ? 0 : 1);
    ok = Save(status, file);
    status->hide();
  } else if (kind == "join" || kind == "signup") {
    TfrmJoinGroup* join = form->NetworkWindows()->JoinForm();
    // As with connect below, one form serves both kinds, the kind choosing the page and the other
    // arguments being sample values.
    join->Prepare(kind == "join" ? TfrmJoinGroup::pgJoin : TfrmJoinGroup::pgSignUp, "team", "");
    ok = Save(join, file);
    join->hide();
  } else if (kind == "connect" || kind == "my-sockets") {
    TfrmConnComputer* conn = form->NetworkWindows()->ConnForm();
    conn->Prepare(kind == "connect" ? 0 : 1, "office.example.org", "8585");
    ok = Save(conn, file);
    conn->hide();
  } else if (kind == "settings") {
    form->SettingForm()->ShowSettings();
    ok = Save(form->SettingForm(), file);
    form->SettingForm()->hide();
  } else if (kind == "old-versions") {
    TfrmEditionList* list = form->NetworkWindows()->EditionForm();
    list->ShowList();
    ok = Save(list, file);
    list->hide();
  } else {
    return Fail("unknown dialog: " + kind);
  }
  // A branch that reached here reports success only when Save wrote the picture.
  return ok ? TControlReply{0, "wrote " + file, ""} : Fail("could not write " + file);
}
}  // namespace

void RegisterWindowCommands(TfrmMainForm* form) {
  ControlCommands::Register(
      "window",
      "window page 0|1|2 | window shot FILE | window dialog "
      "send|send-sources|schedule|share|local|send-speed|down-speed|send-log|down-log|popup|"
      "network-status|network-mycomputer|join|signup|connect|my-sockets|old-versions|settings|"
      "explorer|"
      "restore|"
      "preview-picture|preview-text|preview-excel|preview-archive|preview-music|preview-word FILE "
      "| "
      "window notice PAGE [NAME [PORT]] | window stall reset|get",
      [form](const std::vector<std::string>& a) -> TControlReply {
        // Only the exact texts 0, 1 and 2 pass, so stoi never sees other input.
        if (a.size() == 2 && a[0] == "page") {
          if (a[1] != "0" && a[1] != "1" && a[1] != "2") return Fail("pages are 0, 1 and 2");
          SelectMainPage(std::stoi(a[1]));
          // Pages are refreshed so the selected page shows current rows.
          form->RefreshPages();
          return {0, "page " + a[1], ""};
        }
        if (a.size() == 2 && a[0] == "shot") {
          // The main form is restored and its pages refreshed before the picture is taken.
          form->RestoreForm();
          form->RefreshPages();
          // The pages' top rows open, so the picture shows the items below them.
          for (auto* tree : form->findChildren<QTreeWidget*>())
            if (tree->isVisible()) tree->expandToDepth(0);
          return Save(form, a[1]) ? TControlReply{0, "wrote " + a[1], ""}
                                  : Fail("could not write " + a[1]);
        }
        // dialog needs exactly a kind and a file.
        if (a.size() == 3 && a[0] == "dialog") return Dialog(form, a[1], a[2]);
        // A notice page put up for a picture: "window notice PAGE [NAME [PORT]]".
        if (a.size() >= 2 && a.size() <= 4 && a[0] == "notice") {
          // Pages are matched by name over every value from 0 to GroupNotListed.
          for (int p = 0; p <= static_cast<int>(TNoticePage::GroupNotListed); ++p) {
            auto page = static_cast<TNoticePage>(p);
            if (a[1] != NoticePageName(page)) continue;
            TNoticeArea& area = NetworkView().Notice;
            // Hiding first makes a page already shown start again with the new name and port.
            area.Hide();
            area.Show(page, a.size() > 2 ? a[2] : "", a.size() > 3 ? a[3] : "");
            if (page == TNoticePage::IpError || page == TNoticePage::CannotConn)
              area.SetRetryRemaining(287);
            // The view is told of the change so the notice appears in the windows.
            NotifyMainViewChanged();
            return {0, NoticePageName(page), ""};
          }
          return Fail("unknown notice page: " + a[1]);
        }
        // stall with any other argument falls through to the usage reply.
        if (a.size() == 2 && a[0] == "stall") {
          if (a[1] == "reset") {
            form->ResetStallWatch();
            return {0, "reset", ""};
          }
          // The longest stall since the last reset, in milliseconds, as the output.
          if (a[1] == "get") return {0, std::to_string(form->LongestStallMs()), ""};
        }
        return Fail("usage: window page N | shot FILE | dialog KIND FILE | stall reset|get");
      });
}
