#include "core/dialogs/about_texts.h"

#include "core/app/product.h"
#include "core/app/text_format.h"

namespace kestrelia {

AboutTexts MakeAboutTexts(int year, std::u16string_view description) {
    AboutTexts texts{u"Kestrelia", u"Version ", std::u16string(description),
                     std::u16string(kVendorSite), u"\u00A9 "};
    texts.version += kRunningVersion;
    AppendDecimal(texts.notice, year);
    texts.notice += u" Kestrelia. All rights reserved.";
    return texts;
}

}  // namespace kestrelia
