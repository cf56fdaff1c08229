#include "app/pages/devices_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/pages/page_support.h"

namespace tk {

DevicesPage::DevicesPage(QWidget* parent) : QWidget(parent) {
  QVBoxLayout* layout = MakePageLayout(this, 14);
  title_ = MakeRoleLabel("title", this);
  subtitle_ = MakeRoleLabel("subtitle", this);
  AddHeaderRow(layout, title_, subtitle_);
  layout->addStretch(1);
}

void DevicesPage::retranslate() {
  title_->setText(CatalogText(MessageKey::DevicesTitle));
  subtitle_->setText(InParentheses(MessageKey::DevicesSubtitle));
}

}  // namespace tk
