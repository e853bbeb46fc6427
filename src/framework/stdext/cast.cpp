/*
 * Builds the message of a failed cast and parses the number texts that parseValue hands over. Both
 * parsers first let well_formed judge the characters and then convert with std::from_chars. Text
 * of the wrong shape is refused before the value is touched.
 */
#include "framework/stdext/cast.h"

#include <charconv>

namespace stdext {

// Called from the constructor, so what() only hands out the stored text, which lives as long as
// the exception.
void cast_exception::buildMessage(const std::type_info& from, const std::type_info& to)
{
    m_message = "failed to cast value of type '" + type_name(from) + "' to type '" + type_name(to) + "'";
}

namespace detail {

    namespace {

        // The characters allowed are the digits, a minus sign in front and (for decimals) one point
        // that is neither the text's first nor its last character, so "-.5" is a number while ".5" and
        // "5." are not. Returns false for anything else.
        bool well_formed(const std::string& text, bool allowPoint)
        {
            if (text.empty())
                return false;
            size_t digits = 0;
            size_t points = 0;
            for (size_t i = 0; i < text.size(); ++i) {
                char c = text[i];
                if (c >= '0' && c <= '9')
                    ++digits;
                else if (c == '-') {
                    if (i != 0)
                        return false;
                } else if (c == '.' && allowPoint) {
                    if (++points > 1)
                        return false;
                } else
                    return false;
            }
            // A lone "-" passes the loop above and is refused here.
            if (digits == 0)
                return false;
            if (points == 1 && (text.front() == '.' || text.back() == '.'))
                return false;
            return true;
        }

    } // namespace

    bool parse_integer(const std::string& text, long long& value)
    {
        if (!well_formed(text, false))
            return false;
        const char* begin = text.data();
        const char* end = begin + text.size();
        auto [ptr, ec] = std::from_chars(begin, end, value);
        // std::from_chars leaves the value unset when it does not fit, so the sign picks the
        // limit: "-99999999999999999999" gives the smallest long long. parseValue then narrows
        // that to its own type.
        if (ec == std::errc::result_out_of_range)
            value = text[0] == '-' ? std::numeric_limits<long long>::min() : std::numeric_limits<long long>::max();
        else if (ec != std::errc() || ptr != end)
            return false;
        return true;
    }

    bool parse_decimal(const std::string& text, double& value)
    {
        // std::from_chars alone would also take "inf", "nan", ".5" and "5.", so the shape has to
        // be checked first.
        if (!well_formed(text, true))
            return false;
        const char* begin = text.data();
        const char* end = begin + text.size();
        auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::fixed);
        if (ec == std::errc::result_out_of_range)
            value = text[0] == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        else if (ec != std::errc() || ptr != end)
            return false;
        return true;
    }

} // namespace detail

} // namespace stdext
