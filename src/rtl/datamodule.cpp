/*
 * Describes TDataModule to the class registry as a kind of TComponent, and registers it exactly
 * once however many threads call the registration.
 */
#include "velmysql/rtl/datamodule.h"

#include <mutex>

#include "velmysql/rtl/typinfo.h"

namespace velmysql {

const TClassInfo& TDataModule::ClassInfo() {
    static const TClassInfo& info = TClassBuilder<TDataModule>("TDataModule", &TComponent::ClassInfo()).Build();
    return info;
}

void RegisterDataModuleClass() {
    static std::once_flag once;
    std::call_once(once, [] { RegisterClass<TDataModule>(); });
}

}  // namespace velmysql
