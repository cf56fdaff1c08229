#include "app/pages/service_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/pages/page_support.h"

namespace tk {

ServicePage::ServicePage(QWidget* parent) : QWidget(parent) {
  QVBoxLayout* layout = MakePageLayout(this, 16);
  title_ = MakeRoleLabel("title", this);
  subtitle_ = MakeRoleLabel("subtitle", this);
  subtitle_->setWordWrap(true);
  layout->addWidget(title_);
  layout->addWidget(subtitle_);
  layout->addStretch(1);
}

void ServicePage::retranslate() {
  title_->setText(CatalogText(MessageKey::WindowsService));
  subtitle_->setText(CatalogText(MessageKey::ServiceSubtitle));
}

}  // namespace tk
