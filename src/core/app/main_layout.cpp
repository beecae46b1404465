#include "core/app/main_layout.h"

#include <string>

#include "core/app/product.h"
#include "core/app/text_format.h"

namespace kestrelia {

std::u16string FooterText(int year) {
    std::u16string footer(kVendorSite);
    footer += u"  \u2022  v";
    footer += kRunningVersion;
    footer += u"  \u2022  \u00A9 ";
    AppendDecimal(footer, year);
    return footer;
}

}  // namespace kestrelia
