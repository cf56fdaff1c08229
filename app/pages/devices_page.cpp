#include "app/pages/devices_page.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <string>

#include "app/pages/page_support.h"
#include "app/qt_text.h"
#include "devices/device_rules.h"

namespace tk {
namespace {

constexpr int kColumns = 6;

QTableWidgetItem* Cell(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  // A narrow window elides the stretching columns; the whole text is a hover away.
  item->setToolTip(text);
  return item;
}

}  // namespace

DevicesPage::DevicesPage(QWidget* parent) : QWidget(parent) {
  QVBoxLayout* layout = MakePageLayout(this, 14);
  title_ = MakeRoleLabel("title", this);
  subtitle_ = MakeRoleLabel("subtitle", this);
  AddHeaderRow(layout, title_, subtitle_);

  table_ = new QTableWidget(0, kColumns, this);
  table_->setObjectName(QStringLiteral("DeviceTable"));
  table_->verticalHeader()->setVisible(false);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  // The Command column holds the kind's full name ("Waveshare Relay (8 relays, Modbus RTU)"),
  // which two equally stretching columns would cut in a window of the usual size: it fits its
  // contents, and the description takes the rest.
  table_->horizontalHeader()->setSectionResizeMode(5, QHeaderView::ResizeToContents);
  connect(table_, &QTableWidget::cellDoubleClicked, this, &DevicesPage::editRequested);
  // Enter opens the selected device, Delete removes the selection, as the buttons do.
  table_->installEventFilter(this);
  layout->addWidget(table_, 1);

  auto* buttons = new QHBoxLayout();
  add_ = new QPushButton(this);
  add_->setObjectName(QStringLiteral("AddDevice"));
  add_->setProperty("role", QStringLiteral("primary"));
  edit_ = new QPushButton(this);
  edit_->setObjectName(QStringLiteral("EditDevice"));
  remove_ = new QPushButton(this);
  remove_->setObjectName(QStringLiteral("RemoveDevice"));
  testNow_ = new QPushButton(this);
  testNow_->setObjectName(QStringLiteral("DeviceTestNow"));
  connect(add_, &QPushButton::clicked, this, &DevicesPage::addRequested);
  connect(edit_, &QPushButton::clicked, this, &DevicesPage::editRequested);
  connect(remove_, &QPushButton::clicked, this, &DevicesPage::deleteRequested);
  connect(testNow_, &QPushButton::clicked, this, &DevicesPage::testRequested);
  buttons->addWidget(add_);
  buttons->addWidget(edit_);
  buttons->addWidget(remove_);
  buttons->addStretch();
  buttons->addWidget(testNow_);
  layout->addLayout(buttons);
}

bool DevicesPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == table_) {
    switch (TableKeyOf(event)) {
      case TableKey::Delete:
        emit deleteRequested();
        return true;
      case TableKey::Open:
        emit editRequested();
        return true;
      case TableKey::None:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void DevicesPage::retranslate() {
  title_->setText(CatalogText(MessageKey::DevicesTitle));
  subtitle_->setText(InParentheses(MessageKey::DevicesSubtitle));
  table_->setHorizontalHeaderLabels(
      {CatalogText(MessageKey::Id), CatalogText(MessageKey::Description),
       CatalogText(MessageKey::ColumnMode), CatalogText(MessageKey::ColumnIpAddress),
       CatalogText(MessageKey::ColumnPort), CatalogText(MessageKey::ColumnCommand)});
  table_->setAccessibleName(title_->text());
  add_->setText(CatalogText(MessageKey::Add));
  edit_->setText(CatalogText(MessageKey::Edit));
  remove_->setText(CatalogText(MessageKey::Remove));
  testNow_->setText(CatalogText(MessageKey::TestNowButton));
}

void DevicesPage::showDevices(const std::vector<Device>& devices, int32_t language) {
  table_->setRowCount(0);
  table_->setRowCount(static_cast<int>(devices.size()));
  for (int row = 0; row < static_cast<int>(devices.size()); ++row) {
    const Device& device = devices[static_cast<size_t>(row)];
    table_->setItem(row, 0, Cell(toQString(device.id)));
    table_->setItem(row, 1, Cell(toQString(device.description)));
    table_->setItem(row, 2, Cell(toQString(DeviceModeName(device.mode, language))));
    table_->setItem(row, 3, Cell(toQString(device.ip)));
    table_->setItem(row, 4, Cell(QString::number(device.port)));
    table_->setItem(row, 5, Cell(toQString(CommandCellText(device, language))));
  }
  // The fixed columns start wide enough for what they hold (an address, a port); the operator
  // may still resize them.
  for (const int column : {0, 2, 3, 4}) table_->resizeColumnToContents(column);
}

}  // namespace tk
