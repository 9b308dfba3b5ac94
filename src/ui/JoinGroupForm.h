// The join dialog: page "Join a Group" (name and password; OK joins) and
// page "Sign Up a Group" (name, e-mail, password twice; "创建" asks the
// group service and, once it answers "completed", joins the new group).
//
// Thread rules: UI thread. The sign-up request runs on a thread of its own
// and hands its answer back through the event loop.
#pragma once

#include <QDialog>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

class QLineEdit;
class QPushButton;
class QTabWidget;

class TfrmJoinGroup : public QDialog {
  Q_OBJECT
 public:
  enum TPage { pgJoin = 0, pgSignUp = 1 };
  explicit TfrmJoinGroup(QWidget* parent = nullptr);
  ~TfrmJoinGroup() override;
  // Fills the page's name (and the join page's password) and shows it.
  void ShowPage(int page, const std::string& name = "", const std::string& password = "");
  // As ShowPage without raising the window (pictures, tests).
  void Prepare(int page, const std::string& name, const std::string& password);

 private:
  void Join();
  void SignUp();
  // failed: what to show when the answer is neither "exist" nor "completed".
  void SignUpAnswered(const std::string& name, const std::string& password,
                      const std::string& answer, const std::string& failed);
  QTabWidget* tabs_;
  QLineEdit *joinName_, *joinPassword_;
  QLineEdit *signName_, *signEmail_, *signPassword_, *signRetype_;
  QPushButton* btnCreate_;
  std::thread signup_;
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};
