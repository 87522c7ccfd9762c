#pragma once
// TDataModule: a form without a window, the root that holds non-visual components (a
// server and its datasets) in a text form. RegisterClass<TDataModule>() lets a form
// reader create one; RegisterDataModuleClass does that once.

#include "velmysql/rtl/component.h"

namespace velmysql {

class TClassInfo;

class TDataModule : public TComponent {
public:
    explicit TDataModule(TComponent* AOwner) : TComponent(AOwner) {}
    static const TClassInfo& ClassInfo();
};

void RegisterDataModuleClass();

}  // namespace velmysql
