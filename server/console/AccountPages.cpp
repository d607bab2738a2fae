/*
 * Turns filled view structs into the HTML of the account page, the audit list, the confirmation
 * page and the console's front page. Each function builds its body as a string and hands it to
 * framed, which puts the page around it. They keep no state and read no store, so the caller has
 * to fill the view first. Text from operators or players passes through escape on its way in,
 * while ready markup, such as the QR picture, goes in as it is.
 */
#include "console/AccountPages.hpp"

#include "console/Html.hpp"

#include <fmt/format.h>

namespace zorvane::server::pages {
namespace {

using html::escape;

// Compares by content, since errorFor is a string, and gives an empty string when the error
// belongs to another form, so callers append the result without a test. With errorFor "password"
// the password card shows the message and the second-factor card shows nothing.
std::string errorBeside(const AccountView& view, const char* form)
{
    if (view.errorFor != form || view.error.empty())
        return {};
    return fmt::format("<p class=\"error\" role=\"alert\">{}</p>", escape(view.error));
}

// The label goes in unescaped because the callers pass fixed text. A disabled link keeps its words
// as muted text, so the pager keeps its shape on the first and last page.
std::string pageLink(std::int64_t page, const char* label, bool enabled)
{
    if (!enabled)
        return fmt::format("<span class=\"muted\">{}</span>", label);
    return fmt::format("<a href=\"/admin/audit?page={}\">{}</a>", page, label);
}

} // namespace

std::string account(const Frame& frame, const AccountView& view)
{
    std::string body = fmt::format("<h1>Your account</h1><p>{} · role <b>{}</b></p>", escape(frame.operatorName),
                                   escape(view.role));

    body += "<section class=\"card\" id=\"password\"><h2>Password</h2>" + errorBeside(view, "password");
    // serveAccount reads the fields by the names current, password and again, so both sides must
    // change together. minlength only makes the browser complain early; checkNewPassword decides
    // on the server.
    body += fmt::format("<form method=\"post\" action=\"/admin/account/password\">{}"
                        "<label>Current password <input type=\"password\" name=\"current\" "
                        "autocomplete=\"current-password\" required></label>"
                        "<label>New password <input type=\"password\" name=\"password\" autocomplete=\"new-password\" "
                        "minlength=\"12\" required></label>"
                        "<label>New password again <input type=\"password\" name=\"again\" autocomplete=\"new-password\" "
                        "minlength=\"12\" required></label>"
                        "<p class=\"muted\">Every session of this account ends; log in again with the new password.</p>"
                        "<div class=\"actions\"><button type=\"submit\">Change the password</button></div></form>",
                        hiddenCsrf(frame.csrf));
    body += "</section>";

    body += "<section class=\"card\" id=\"second-factor\"><h2>Second factor</h2>" + errorBeside(view, "second-factor");
    if (view.secondFactor) {
        // fmt takes single braces for its own fields, so the doubled ones print as one: the
        // browser gets the pattern [0-9]{6}. The code field of the other branch does the same.
        body += fmt::format(
            "<p>On: a login asks for the 6-digit code of your authenticator app.</p>"
            "<form method=\"post\" action=\"/admin/account/second-factor/off\">{}"
            "<label>Password <input type=\"password\" name=\"current\" autocomplete=\"current-password\" required></label>"
            "<label>Code <input type=\"text\" name=\"code\" inputmode=\"numeric\" autocomplete=\"one-time-code\" "
            "maxlength=\"6\" pattern=\"[0-9]{{6}}\" required></label>"
            "<div class=\"actions\"><button type=\"submit\">Turn the second factor off</button></div></form>",
            hiddenCsrf(frame.csrf));
    } else {
        body += "<p>Off. Scan the code with an authenticator app (or type the key into it), then enter the 6-digit "
                "code it shows.</p>";
        // The picture is SVG markup; escaped, it would show its source. Without a picture the key
        // and the address below still let the operator enrol.
        if (view.qrCode)
            body += "<div class=\"qr-holder\">" + *view.qrCode + "</div>";
        // The new key is not stored yet: it travels in the hidden field, comes back with the code,
        // and is saved by serveAccount only once that code matches. The hidden copy must therefore
        // equal the key shown.
        body += fmt::format("<p>Key: <code class=\"secret\">{}</code></p>"
                            "<details><summary>Enrolment address</summary><p><code class=\"secret\">{}</code></p></details>"
                            "<form method=\"post\" action=\"/admin/account/second-factor\">{}"
                            "<input type=\"hidden\" name=\"secret\" value=\"{}\">"
                            "<label>Code <input type=\"text\" name=\"code\" inputmode=\"numeric\" "
                            "autocomplete=\"one-time-code\" maxlength=\"6\" pattern=\"[0-9]{{6}}\" required></label>"
                            "<p class=\"muted\">Every session of this account ends; log in again with the code.</p>"
                            "<div class=\"actions\"><button type=\"submit\">Turn the second factor on</button></div>"
                            "</form>",
                            escape(view.newSecret), escape(view.enrolmentUri), hiddenCsrf(frame.csrf),
                            escape(view.newSecret));
    }
    body += "</section>";

    body += fmt::format("<section class=\"card\" id=\"sessions\"><h2>Sessions</h2>"
                        "<p>A browser left logged in elsewhere? End every session of this account, this one too.</p>"
                        "<form method=\"post\" action=\"/admin/account/logout-everywhere\">{}"
                        "<div class=\"actions\"><button type=\"submit\">Log out everywhere</button></div></form></section>",
                        hiddenCsrf(frame.csrf));
    return framed(frame, "Your account", body);
}

std::string audit(const Frame& frame, const AuditView& view)
{
    // Rounds up, so a part-filled last page counts: at 50 to a page, 100 actions give 149 / 50 = 2
    // and 101 give 150 / 50 = 3. No actions give 49 / 50 = 0, which max lifts to 1. pageSize must
    // not be 0.
    const std::int64_t pages = std::max<std::int64_t>(1, (view.page.total + view.pageSize - 1) / view.pageSize);
    std::string body = fmt::format("<h1>Operator actions</h1><p>{}, newest first; page {} of {}.</p>",
                                   html::counted(view.page.total, "action"), view.pageNumber, pages);
    // Also reached with a page number past the last one; the pager below still offers the way
    // back.
    if (view.page.actions.empty()) {
        body += "<p class=\"muted\">None on this page.</p>";
    } else {
        body += "<div class=\"scroll\"><table class=\"audit\"><thead><tr><th>when</th><th>operator</th><th>action</th>"
                "<th>what</th><th>detail</th></tr></thead><tbody>";
        for (const auto& a : view.page.actions) {
            std::string detail;
            // Both branches leave finished HTML in detail, so the row below inserts it without
            // escape; escaping it again would show the tags as text.
            if (a.action == "content")
                detail = fmt::format("<del>{}</del> \u2192 <ins>{}</ins>",
                                     a.previous ? escape(*a.previous) : "<span class=\"muted\">(not recorded)</span>",
                                     escape(a.detail));
            else
                detail = escape(a.detail);
            body += fmt::format("<tr><td>{}</td><td>{}</td><td>{}</td><td>{}</td><td class=\"detail\">{}</td></tr>",
                                escape(html::utcTime(a.at)), escape(a.operatorName), escape(a.action),
                                escape(a.target), detail);
        }
        body += "</tbody></table></div>";
    }
    body += fmt::format("<nav class=\"pager\">{} {}</nav>", pageLink(view.pageNumber - 1, "\u2190 Newer", view.pageNumber > 1),
                        pageLink(view.pageNumber + 1, "Older \u2192", view.pageNumber < pages));
    return framed(frame, "Operator actions", body);
}

std::string confirmation(const Frame& frame, const std::string& title, const std::string& question,
                         const std::string& action, const std::vector<std::pair<std::string, std::string>>& fields,
                         const std::string& confirmLabel, const std::string& backLink)
{
    std::string hidden = hiddenCsrf(frame.csrf);
    // The second post holds only what is listed here, so fields must name every value the write
    // needs; the server remembers nothing of the first post.
    for (const auto& [name, value] : fields)
        hidden += fmt::format("<input type=\"hidden\" name=\"{}\" value=\"{}\">", escape(name), escape(value));
    hidden += "<input type=\"hidden\" name=\"confirmed\" value=\"1\">";
    return framed(frame, title,
                  fmt::format("<section class=\"card\"><h1>{}</h1><p>{}</p><form method=\"post\" action=\"{}\">{}"
                              "<div class=\"actions\"><button type=\"submit\">{}</button> <a href=\"{}\">Cancel</a></div>"
                              "</form></section>",
                              escape(title), escape(question), escape(action), hidden, escape(confirmLabel),
                              escape(backLink)));
}

std::string consoleHome()
{
    return framed(std::nullopt, "Console",
                  "<section class=\"card login\"><h1>Zorvane console</h1>"
                  "<p>This is the operator console's own address. It is meant to be reached only over an SSH tunnel "
                  "or a private network, never from the public site.</p>"
                  "<p><a href=\"/admin/\">Open the console</a></p></section>");
}

} // namespace zorvane::server::pages
