// The connect dialog ("连接指定电脑（高级功能）"): page "连接其他电脑" takes a
// domain or address and a port and connects to that computer; page
// "我的IP地址和端口号" shows this computer's sockets, to tell the other side.
//
// Thread rules: UI thread.
#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QTabWidget;

class TfrmConnComputer : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmConnComputer(QWidget* parent = nullptr);
  // Empty address and port "8585" unless given (the notice's "再次输入").
  void ShowConn(const std::string& domain = "", const std::string& port = "");
  void Prepare(int page, const std::string& domain, const std::string& port);

 private:
  void Connect();
  void ReadMySockets();
  QTabWidget* tabs_;
  QLineEdit *domain_, *port_;
  QLabel *lanIp_, *lanPort_, *internetIp_, *internetPort_;
};
