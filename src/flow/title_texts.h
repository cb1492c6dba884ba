#pragma once
#include <string_view>

namespace bkt::title_texts {

// The title screen's own credit lines, with the widths the layout is built for.
inline constexpr std::string_view author_credit =
    "                     MADE BY GLIMMERKETTLE GAMES";
inline constexpr std::string_view contact = "                   contact: hello@example.invalid ";
inline constexpr std::string_view rights_notice =
    "          (C) Glimmerkettle Games. All rights reserved 1999.";

static_assert(author_credit.size() == 48 && author_credit.find_first_not_of(' ') == 21);
static_assert(contact.size() == 50 && contact.find_first_not_of(' ') == 19 &&
              contact.back() == ' ' && contact[contact.size() - 2] != ' ');
static_assert(rights_notice.size() == 60 && rights_notice.find_first_not_of(' ') == 10);

}  // namespace bkt::title_texts
