// The schedule page and the schedule dialog.
#include "ui/Dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "send/SendControl.h"
#include "send/SendInfo.h"
#include "ui/DialogParts.h"
#include "ui/Icons.h"
#include "ui/QtText.h"
#include "ui/view/SendTree.h"

using QtText::Q;
using QtText::S;
using QtText::U;

namespace {
// Builds 24 entries, "0:00" to "23:00", so an index in an hour combo equals the hour.
QStringList Hours() {
  QStringList l;
  for (int h = 0; h < 24; ++h) l << QString("%1:00").arg(h);
  return l;
}
// Labels arrive untranslated through FACE_NOOP and are translated here, one form row per combo.
QWidget* Page(QWidget* parent, const std::vector<std::pair<const char*, QComboBox*>>& rows) {
  auto* page = new QWidget(parent);
  auto* form = new QFormLayout(page);
  for (const auto& [label, combo] : rows) form->addRow(Q(Face::tr(label)), combo);
  return page;
}
}  // namespace

// The stacked pages must follow the order of kind_'s items: index 0 is manual (an empty page),
// then minutes, hours, daily, weekly and monthly. The connect at the end switches pages by that
// shared index.
TScheduleWidget::TScheduleWidget(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(Q(Face::tr("定时传送文件时间设置")), this);
  auto* form = new QFormLayout(group);
  kind_ = Combo(group,
                {Q(Face::tr("手动")), Q(Face::tr("每隔几分钟")), Q(Face::tr("每隔几小时")),
                 Q(Face::tr("每天传一次")), Q(Face::tr("每周传一次")), Q(Face::tr("每月传一次"))},
                0, "cbbScheduleType");
  form->addRow(Q(Face::tr("时间间隔：")), kind_);
  layout->addWidget(group);
  pages_ = new QStackedWidget(this);
  // Starting choices: minutes index 5 ("30"), hours index 0 ("1"), every hour combo index 9
  // ("9:00"), weekday index 0, month day index 0 ("1").
  minutes_ = Combo(pages_, {"1", "5", "10", "15", "20", "30"}, 5, "cbbMinutes");
  hours_ = Combo(pages_, {"1", "2", "3", "4", "5", "6", "12"}, 0, "cbbHours");
  daily_ = Combo(pages_, Hours(), 9, "cbbDailyHour");
  weekDay_ = Combo(
      pages_,
      {Q(Face::tr("星期日")), Q(Face::tr("星期一")), Q(Face::tr("星期二")), Q(Face::tr("星期三")),
       Q(Face::tr("星期四")), Q(Face::tr("星期五")), Q(Face::tr("星期六"))},
      0, "cbbWeekDay");
  weekHour_ = Combo(pages_, Hours(), 9, "cbbWeekHour");
  QStringList days;
  for (int d = 1; d <= 31; ++d) days << QString::number(d);
  monthDay_ = Combo(pages_, days, 0, "cbbMonthDay");
  monthHour_ = Combo(pages_, Hours(), 9, "cbbMonthHour");
  pages_->addWidget(new QWidget(pages_));
  pages_->addWidget(Page(pages_, {{FACE_NOOP("Face", "间隔分钟："), minutes_}}));
  pages_->addWidget(Page(pages_, {{FACE_NOOP("Face", "间隔小时："), hours_}}));
  pages_->addWidget(Page(pages_, {{FACE_NOOP("Face", "每天几点："), daily_}}));
  pages_->addWidget(Page(pages_, {{FACE_NOOP("Face", "星期几："), weekDay_},
                                  {FACE_NOOP("Face", "每天几点："), weekHour_}}));
  pages_->addWidget(Page(pages_, {{FACE_NOOP("Face", "每月几号："), monthDay_},
                                  {FACE_NOOP("Face", "每天几点："), monthHour_}}));
  layout->addWidget(pages_);
  layout->addStretch();
  connect(kind_, &QComboBox::currentIndexChanged, pages_, &QStackedWidget::setCurrentIndex);
}

// Sets the same indices the constructor picks, so the two must be kept in step.
void TScheduleWidget::Reset() {
  kind_->setCurrentIndex(0);
  minutes_->setCurrentIndex(5);
  hours_->setCurrentIndex(0);
  daily_->setCurrentIndex(9);
  weekDay_->setCurrentIndex(0);
  weekHour_->setCurrentIndex(9);
  monthDay_->setCurrentIndex(0);
  monthHour_->setCurrentIndex(9);
}

void TScheduleWidget::SetSchedule(const TSchedule& s) {
  // A Type outside 0 to 5 is shown as manual. Changing kind_ also switches the stacked page
  // through the signal.
  int type = s.Type >= 0 && s.Type <= 5 ? s.Type : 0;
  kind_->setCurrentIndex(type);
  auto set = [](QComboBox* c, int i) {
    // Values are combo indices, not minutes or hours. An index out of range leaves the combo as it
    // was; for example, Value1 = 6 for the six-item minutes combo is ignored. Combos of the other
    // types keep their earlier values.
    if (i >= 0 && i < c->count()) c->setCurrentIndex(i);
  };
  switch (type) {
    case 1:
      set(minutes_, s.Value1);
      break;
    case 2:
      set(hours_, s.Value1);
      break;
    case 3:
      set(daily_, s.Value1);
      break;
    case 4:
      set(weekDay_, s.Value1), set(weekHour_, s.Value2);
      break;
    case 5:
      set(monthDay_, s.Value1), set(monthHour_, s.Value2);
      break;
    default:
      break;
  }
}

// Returns indices, not amounts: "30" minutes gives Value1 = 5. Fields that the chosen type does
// not use keep TSchedule's defaults.
TSchedule TScheduleWidget::GetSchedule() const {
  TSchedule s;
  s.Type = kind_->currentIndex();
  switch (s.Type) {
    case 1:
      s.Value1 = minutes_->currentIndex();
      break;
    case 2:
      s.Value1 = hours_->currentIndex();
      break;
    case 3:
      s.Value1 = daily_->currentIndex();
      break;
    case 4:
      s.Value1 = weekDay_->currentIndex(), s.Value2 = weekHour_->currentIndex();
      break;
    case 5:
      s.Value1 = monthDay_->currentIndex(), s.Value2 = monthHour_->currentIndex();
      break;
    default:
      break;
  }
  return s;
}

TfrmJobSetting::TfrmJobSetting(QWidget* parent) : QDialog(parent) {
  setObjectName("frmJobSetting");
  setWindowTitle(Q(Face::tr("日程安排")));
  auto* layout = new QVBoxLayout(this);
  schedule_ = new TScheduleWidget(this);
  layout->addWidget(schedule_);
  auto* buttons = new QDialogButtonBox(this);
  auto* ok = buttons->addButton(Q(Face::tr("确定")), QDialogButtonBox::AcceptRole);
  ok->setObjectName("btnOK");
  buttons->addButton(Q(Face::tr("取消")), QDialogButtonBox::RejectRole)->setObjectName("btnCancel");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

void TfrmJobSetting::Prepare(const std::string& itemPath, const TSchedule& schedule) {
  QString name = QFileInfo(Q(itemPath)).fileName();
  // The title uses the item's file name, or the whole path when the name part is empty, as it is
  // for a path ending in a separator.
  setWindowTitle(Q(Face::Arg(Face::tr("%1 Schedule"), {S(name.isEmpty() ? Q(itemPath) : name)})));
  schedule_->SetSchedule(schedule);
}

bool TfrmJobSetting::ShowSchedule(const std::string& itemPath, TSchedule& schedule) {
  Prepare(itemPath, schedule);
  // The caller's schedule is overwritten only on OK; Cancel leaves it as it was.
  if (exec() != QDialog::Accepted) return false;
  schedule = schedule_->GetSchedule();
  return true;
}
