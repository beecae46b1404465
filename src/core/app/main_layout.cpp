#include "app/main_layout.h"

#include <string>

#include "app/product.h"
#include "app/text_format.h"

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
