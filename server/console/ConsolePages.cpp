/*
 * Builds the console's HTML pages as strings from records already loaded. Each page function joins
 * fragments into a body and hands it to layout, which adds the head, the navigation and the
 * notice. Most helpers return finished markup that goes in as it is, while actionText and
 * previewAddress return plain text that their callers must escape. After a refusal, EditorState
 * and AdjustForm carry what the operator typed and the error back into the form, and the role in
 * the Frame decides which forms are drawn.
 */
#include "console/ConsolePages.hpp"

#include "console/ContentEditors.hpp"
#include "console/Html.hpp"
#include "store/ContentKeys.hpp"

#include <fmt/format.h>

namespace zorvane::server::pages {
namespace {

using html::escape;
using html::grouped;

// Takes the title as plain text and escapes it here, so callers must not escape it first. The
// script is deferred, so it runs once the whole document is parsed and can find the forms.
std::string head(const std::string& title)
{
    return fmt::format("<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                       "<title>{} \u00B7 Zorvane console</title>"
                       "<link rel=\"stylesheet\" href=\"/admin/static/console.css\">"
                       "<script src=\"/admin/static/console.js\" defer></script></head>",
                       escape(title));
}

// The forms in these pages that post, from login to balance adjustment, carry this hidden field; a
// new one needs it too.
std::string csrfField(const std::string& csrf)
{
    return fmt::format("<input type=\"hidden\" name=\"csrf\" value=\"{}\">", escape(csrf));
}

// The body is inserted as markup, so whoever builds it has to escape the values inside. Without a
// frame there is no navigation, log out form or notice, which is what the login page uses.
std::string layout(const std::optional<Frame>& frame, const std::string& title, const std::string& body)
{
    std::string out = head(title) + "<body>";
    if (frame) {
        // Marks the link of the section being shown with aria-current, which tells a screen reader
        // and the style sheet where the operator is. A section that matches no link simply marks
        // none.
        auto link = [&](const char* section, const char* href, const char* label) {
            return fmt::format("<a href=\"{}\"{}>{}</a>", href,
                               frame->section == section ? " aria-current=\"page\"" : "", label);
        };
        out += "<header class=\"top\"><span class=\"brand\">Zorvane console</span><nav>";
        out += link("dashboard", "/admin/", "Dashboard");
        out += link("withdrawals", "/admin/withdrawals", "Withdrawals");
        out += link("content", "/admin/content", "Content");
        out += link("players", "/admin/players", "Players");
        out += link("flagged", "/admin/flagged", "Flagged");
        out += link("audit", "/admin/audit", "Audit");
        out += "</nav>";
        // Logging out is a form and not a link because it posts with the token. The operator's
        // name inside it is an ordinary link to the account page and submits nothing.
        out += fmt::format("<form class=\"logout\" method=\"post\" action=\"/admin/logout\">{}"
                           "<a class=\"who\" href=\"/admin/account\"{}>{}</a><button type=\"submit\">Log out</button></form>",
                           csrfField(frame->csrf), frame->section == "account" ? " aria-current=\"page\"" : "",
                           escape(frame->operatorName));
        out += "</header>";
    }
    out += "<main>";
    if (frame && !frame->notice.empty())
        out += fmt::format("<p class=\"notice\" role=\"status\">{}</p>", escape(frame->notice));
    out += body;
    out += "</main></body></html>";
    return out;
}

// Escapes all three parts, so callers pass plain text; markup given here would show as text. An
// empty sub leaves its element out altogether.
std::string figure(const std::string& label, const std::string& value, const std::string& sub = {})
{
    return fmt::format("<div class=\"figure\"><div class=\"label\">{}</div><div class=\"value\">{}</div>{}</div>",
                       escape(label), escape(value),
                       sub.empty() ? std::string() : fmt::format("<div class=\"sub\">{}</div>", escape(sub)));
}

// Returns plain text holding stored values, which the caller must escape as a whole. A "pay" on
// target 17 with detail X reads "paid withdrawal 17 (X)".
std::string actionText(const OperatorAction& a)
{
    if (a.action == "pay")
        return fmt::format("paid withdrawal {} ({})", a.target, a.detail);
    if (a.action == "reject")
        return fmt::format("rejected withdrawal {} ({})", a.target, a.detail);
    if (a.action == "adjust")
        return fmt::format("adjusted {} by {}", a.target, a.detail);
    // The detail is left out for content, as a stored value can be long; the dashboard links to
    // the audit page for old and new values.
    if (a.action == "content")
        return fmt::format("changed {}", a.target);
    if (a.action == "operator")
        return fmt::format("operator {}: {}", a.target, a.detail);
    // An action without wording of its own still shows, as its bare name and target, so a new kind
    // of action is not lost from the list.
    return a.action + " " + a.target;
}

// Returns markup in both cases, so the result must not be escaped again.
std::string flagList(const std::vector<PlayerFlag>& flags)
{
    if (flags.empty())
        return "<span class=\"muted\">none</span>";
    std::string out = "<ul class=\"flags\">";
    for (const auto& f : flags)
        out += fmt::format("<li><span class=\"flag\">{}</span> {} \u00D7{}</li>", escape(f.control), escape(f.day),
                           grouped(f.count));
    return out + "</ul>";
}

// The status is both the badge's text and its CSS class, so a new status needs a matching style to
// get a colour of its own.
std::string statusBadge(const std::string& status)
{
    return fmt::format("<span class=\"badge {}\">{}</span>", escape(status), escape(status));
}

// Returns markup. A request can be settled and yet have no decision record; only a pending one
// then leaves the cell empty, while any other status says that it was decided elsewhere.
std::string decisionText(const WithdrawalRecord& w)
{
    if (!w.decision)
        return w.status == "pending" ? std::string() : "<span class=\"muted\">decided outside the console</span>";
    // Any recorded action other than "pay" is worded as rejected.
    return fmt::format("{} by <b>{}</b>, {}", w.decision->action == "pay" ? "paid" : "rejected",
                       escape(w.decision->operatorName), escape(html::utcTime(w.decision->at)));
}

// Finds the address a preview can load, or an empty string when there is none. With the base B,
// "/a.png" becomes "B/a.png" and a full http or https address stays as it is, while "a.png" or
// another scheme gives nothing.
std::string previewAddress(const std::string& piece, const std::string& publicBase)
{
    // Two leading slashes mean another host to a browser, not a path on this one, so such a piece
    // must not be joined to the base; it ends up without a preview.
    if (piece.starts_with('/') && !piece.starts_with("//"))
        return publicBase + piece;
    if (piece.starts_with("https://") || piece.starts_with("http://"))
        return piece;
    return {};
}

std::string preview(const std::string& piece, const std::string& publicBase)
{
    const auto address = previewAddress(piece, publicBase);
    // An img with an empty src would show as a broken picture, so a placeholder takes its place.
    if (address.empty())
        return "<span class=\"preview empty\">no picture</span>";
    return fmt::format("<img class=\"preview\" src=\"{}\" alt=\"preview of {}\" loading=\"lazy\">", escape(address),
                       escape(piece));
}

// Draws one content value as a card whose inputs depend on the editor's kind. The state is null
// for editors other than the one just submitted, and its typed form is null when there is no input
// to repeat. The stored value is still needed beside typed input, for the "Stored value" part
// below.
std::string editorForm(const ContentEditor& editor, const std::string& value, const std::string& csrf,
                       const std::string& publicBase, const EditorState* state, bool editable)
{
    std::string fields;
    const std::string id = editor.key;
    const Form* typed = state ? state->typed : nullptr;
    // What the operator typed into a refused form, else the stored value's piece.
    auto shown = [&](const std::string& name, const std::string& stored) {
        // A name absent from the typed form gives an empty string and not the stored piece, so
        // that a refused form never mixes old values with new input.
        return typed ? std::string(typed->get(name).value_or("")) : stored;
    };
    // Goes into the inputs only when there is an error, because it refers by id to the error
    // paragraph that is added further down under the same condition.
    const std::string invalid = state && !state->error.empty()
                                    ? fmt::format(" aria-invalid=\"true\" aria-describedby=\"{}-error\"", id)
                                    : std::string();
    switch (editor.kind) {
    case EditorKind::line: {
        // The same text feeds the input and the preview, so after a refusal the picture shown
        // belongs to the typed address and not to the stored one.
        const auto text = shown("value", value);
        fields = fmt::format("<input type=\"text\" id=\"{0}-value\" name=\"value\" value=\"{1}\" "
                             "aria-label=\"{2}\" data-preview=\"{0}-preview\"{3}>",
                             id, escape(text), escape(editor.label), invalid);
        if (editor.picture)
            fields += fmt::format("<div id=\"{}-preview\" class=\"previews\">{}</div>", id, preview(text, publicBase));
        break;
    }
    case EditorKind::text:
        fields = fmt::format("<textarea id=\"{}-value\" name=\"value\" rows=\"3\" aria-label=\"{}\"{}>{}</textarea>", id,
                             escape(editor.label), invalid, escape(shown("value", value)));
        break;
    case EditorKind::list: {
        std::string lines;
        // An empty value is treated as no pieces rather than handed to splitOn, so an empty list
        // starts with an empty box.
        const auto pieces = value.empty() ? std::vector<std::string>{} : splitOn(value, editor.separator);
        for (std::size_t i = 0; i < pieces.size(); ++i)
            lines += (i ? "\n" : "") + pieces[i];
        lines = shown("value", lines);
        // The box is one line taller than the stored list, to leave room for an addition, and at
        // least three lines high: two pieces give 3 rows, five give 6.
        fields = fmt::format("<textarea id=\"{}-value\" name=\"value\" rows=\"{}\" aria-label=\"{}\"{}>{}</textarea>", id,
                             std::max<std::size_t>(3, pieces.size() + 1), escape(editor.label), invalid, escape(lines));
        break;
    }
    case EditorKind::fields: {
        const auto pieces = splitOn(value, editor.separator);
        // The inputs follow the editor's field names and not the pieces found, so a value with too
        // few pieces still shows every field, the last ones empty. The names f0, f1 and so on
        // count from zero. An error marks all of them, since it does not say which one is at
        // fault.
        for (std::size_t i = 0; i < editor.fieldNames.size(); ++i)
            fields += fmt::format("<label>{} <input type=\"text\" name=\"f{}\" value=\"{}\"{}></label>",
                                  escape(editor.fieldNames[i]), i,
                                  escape(shown(fmt::format("f{}", i), i < pieces.size() ? pieces[i] : "")), invalid);
        break;
    }
    case EditorKind::pairs: {
        // The pieces are one flat list that alternates picture and link, so the picture of row i
        // is at 2i and its link at 2i + 1.
        auto pieces = value.empty() ? std::vector<std::string>{} : splitOn(value, editor.separator);
        if (typed) {
            pieces.clear();
            // Rebuilds the flat list from the numbered inputs, which count from 1. A number with
            // neither input is skipped, so the gap left by a removed row closes up.
            for (std::size_t i = 1; i <= kMaxBannerPairs; ++i) {
                const auto image = typed->get(fmt::format("image{}", i));
                const auto link = typed->get(fmt::format("link{}", i));
                if (image || link) {
                    // Both halves are added even if one is missing; otherwise every later picture
                    // and link would change places.
                    pieces.emplace_back(image.value_or(""));
                    pieces.emplace_back(link.value_or(""));
                }
            }
        }
        // Rounds up, so a last picture without a link still gets its row: 5 pieces make 3 pairs.
        const std::size_t pairs = (pieces.size() + 1) / 2;
        // Two empty rows to add banners without script; the script adds more.
        const std::size_t rows = std::min<std::size_t>(kMaxBannerPairs, pairs + (typed ? 0 : 2));
        // The script reads the limit from data-max. With 3 stored pairs, 5 rows are drawn if the
        // limit allows; a refused form gets back just the rows it sent, blank ones included, as
        // browsers submit empty text inputs too.
        fields = "<ol class=\"pairs\" data-max=\"" + std::to_string(kMaxBannerPairs) + "\">";
        for (std::size_t i = 0; i < rows; ++i) {
            const std::string image = 2 * i < pieces.size() ? pieces[2 * i] : "";
            const std::string link = 2 * i + 1 < pieces.size() ? pieces[2 * i + 1] : "";
            // The row number in the input names starts at 1, to match the names read back from a
            // typed form above.
            fields += fmt::format(
                "<li class=\"pair\"><div class=\"pair-preview\">{0}</div><div class=\"pair-fields\">"
                "<label>Picture <input type=\"text\" name=\"image{1}\" value=\"{2}\" class=\"pair-image\"></label>"
                "<label>Link <input type=\"text\" name=\"link{1}\" value=\"{3}\" class=\"pair-link\"></label>"
                "<button type=\"button\" class=\"remove-pair\">Remove</button></div></li>",
                preview(image, publicBase), i + 1, escape(image), escape(link));
        }
        fields += "</ol><button type=\"button\" class=\"add-pair\">Add a banner</button>";
        break;
    }
    case EditorKind::toggle:
        // A browser sends nothing for an unticked box, so a typed form without "value" means off
        // and must not fall back to the stored state. Only "1" counts as on, in both cases.
        fields = fmt::format("<label class=\"toggle\"><input type=\"checkbox\" name=\"value\" value=\"1\"{}> on</label>",
                             (typed ? typed->get("value") == std::optional<std::string_view>("1") : value == "1")
                                 ? " checked"
                                 : "");
        break;
    }
    // Comes after the switch so that each kind of editor gets its error in the same place, under
    // its inputs. The id is the one that aria-describedby names.
    if (state && !state->error.empty())
        fields += fmt::format("<p class=\"field-error\" id=\"{}-error\" role=\"alert\">Not saved: {}</p>", id,
                              escape(state->error));
    const std::string notice = state && !state->notice.empty()
                                   ? fmt::format("<p class=\"notice\" role=\"status\">{}</p>", escape(state->notice))
                                   : std::string();
    // The lookup may find no key, in which case the card names no file.
    const auto* key = findContentKey(editor.key);
    // Without the right to edit, the card shows the stored value alone, and the inputs, error and
    // notice built above are dropped. This only chooses what is drawn.
    if (!editable)
        return fmt::format("<section class=\"card editor\" id=\"{0}\"><h2>{1}</h2><p class=\"help\">{2} "
                           "<span class=\"muted\">Answered by {3}.</span></p><pre class=\"stored\">{4}</pre></section>",
                           id, escape(editor.label), escape(editor.help), escape(key ? key->file : ""), escape(value));
    // The section's id is the content key, which the links at the top of the content page jump to.
    // Arguments are numbered because the key and label appear more than once; fmt does not look
    // for placeholders inside arguments, so braces in a stored value come out unchanged.
    return fmt::format(
        "<section class=\"card editor\" id=\"{0}\"><h2>{1}</h2>{8}<p class=\"help\">{2} "
        "<span class=\"muted\">Answered by {3}.</span></p>"
        "<form method=\"post\" action=\"/admin/content\" data-public-base=\"{4}\">{5}"
        "<input type=\"hidden\" name=\"key\" value=\"{0}\">{6}<div class=\"actions\"><button type=\"submit\">Save {1}</button></div>"
        "</form><details><summary>Stored value</summary><pre class=\"stored\">{7}</pre></details></section>",
        id, escape(editor.label), escape(editor.help), escape(key ? key->file : ""), escape(publicBase), csrfField(csrf),
        fields, escape(value), notice);
}

// Keeps the lines in the order given. A plus sign is added for a gain only; a change of zero gets
// no sign but shares the "plus" class.
std::string ledgerTable(const std::vector<LedgerLine>& lines)
{
    std::string out = "<div class=\"scroll\"><table class=\"ledger\"><thead><tr><th>#</th><th>when</th><th>change</th>"
                      "<th>balance after</th><th>reason</th></tr></thead><tbody>";
    for (const auto& l : lines)
        out += fmt::format("<tr><td>{}</td><td>{}</td><td class=\"num {}\">{}{}</td><td class=\"num\">{}</td><td>{}</td></tr>",
                           l.id, escape(html::utcTime(l.createdAt)), l.delta < 0 ? "minus" : "plus",
                           l.delta > 0 ? "+" : "", grouped(l.delta), grouped(l.balanceAfter), escape(l.reason));
    return out + "</tbody></table></div>";
}

// The badge and the decision are markup already and go in as they are. The other texts are escaped
// here, above all the destination, which is free text.
std::string withdrawalTable(const std::vector<WithdrawalRecord>& rows)
{
    std::string out = "<div class=\"scroll\"><table><thead><tr><th>#</th><th>day</th><th>coins</th><th>method</th>"
                      "<th>to</th><th>status</th><th>decision</th></tr></thead><tbody>";
    for (const auto& w : rows)
        out += fmt::format("<tr><td>{}</td><td>{}</td><td class=\"num\">{}</td><td>{}</td><td class=\"dest\">{}</td>"
                           "<td>{}</td><td>{}</td></tr>",
                           w.id, escape(w.day), grouped(w.points), escape(w.method), escape(w.destination),
                           statusBadge(w.status), decisionText(w));
    return out + "</tbody></table></div>";
}

} // namespace

// Gives other sources the same page around a body they built themselves; that body must be
// finished markup.
std::string framed(const std::optional<Frame>& frame, const std::string& title, const std::string& body)
{
    return layout(frame, title, body);
}

std::string hiddenCsrf(const std::string& csrf) { return csrfField(csrf); }

// Drawn without a frame, as nobody is logged in yet. The name is filled in again after a failed
// attempt, the password and code are not. The code is not required, and browsers skip the pattern
// for an empty input, so an operator without a second factor can leave it blank. Doubled braces in
// the format string come out single, giving [0-9]{6}.
std::string login(const std::string& csrf, const std::string& error, const std::string& name, const std::string& next)
{
    std::string body = "<section class=\"card login\"><h1>Zorvane console</h1><p>Log in with your operator account.</p>";
    if (!error.empty())
        body += fmt::format("<p class=\"error\" role=\"alert\">{}</p>", escape(error));
    body += fmt::format("<form method=\"post\" action=\"/admin/login\">{}"
                        "<label>Name <input type=\"text\" name=\"name\" value=\"{}\" autocomplete=\"username\" "
                        "autocapitalize=\"none\" required></label>"
                        "<label>Password <input type=\"password\" name=\"password\" autocomplete=\"current-password\" "
                        "required></label>"
                        "<label>Code <span class=\"muted\">(only with a second factor)</span> <input type=\"text\" "
                        "name=\"code\" inputmode=\"numeric\" autocomplete=\"one-time-code\" maxlength=\"6\" "
                        "pattern=\"[0-9]{{6}}\"></label>{}"
                        "<div class=\"actions\"><button type=\"submit\">Log in</button></div></form>"
                        "</section>",
                        csrfField(csrf), escape(name),
                        next.empty() ? std::string()
                                     : fmt::format("<input type=\"hidden\" name=\"next\" value=\"{}\">", escape(next)));
    return layout(std::nullopt, "Log in", body);
}

// The title is used twice: layout escapes it for the head, while the heading needs its own escape
// here.
std::string message(const std::optional<Frame>& frame, const std::string& title, const std::string& text,
                    const std::string& backLink)
{
    return layout(frame, title,
                  fmt::format("<section class=\"card\"><h1>{}</h1><p class=\"error\" role=\"alert\">{}</p>"
                              "<p><a href=\"{}\">Back</a></p></section>",
                              escape(title), escape(text), escape(backLink)));
}

// The opening characters barChart is expected to write. The dashboard overwrites this many
// characters without comparing them, so a change to the start of that markup has to be made here
// as well.
constexpr std::string_view kPlainChart = "<svg class=\"chart\"";

// Shows the figures first, then one chart per series, then the operator actions in the order
// given. Every number comes from the figures passed in; only the rupee amounts are worked out,
// from the coins beside them.
std::string dashboard(const Frame& frame, const DashboardFigures& f, const std::vector<OperatorAction>& actions)
{
    std::string body = "<h1>Today</h1><div class=\"figures\">";
    body += figure("Players", grouped(f.players));
    body += figure("Seen today", grouped(f.seenToday), grouped(f.seenLast7Days) + " over 7 days");
    body += figure("Ad impressions today", grouped(f.impressionsToday));
    body += figure("Coins issued today", grouped(f.coinsIssuedToday), html::rupees(f.coinsIssuedToday));
    body += figure("Outstanding balance", grouped(f.outstandingCoins), "coins, " + html::rupees(f.outstandingCoins));
    body += figure("Pending withdrawals", grouped(f.pendingWithdrawals),
                   grouped(f.pendingCoins) + " coins, " + html::rupees(f.pendingCoins));
    body += fmt::format("<a class=\"figure-link\" href=\"/admin/flagged\">{}</a>",
                        figure("Players flagged today", grouped(f.flaggedToday), "refused by a fraud control"));
    body += "</div>";
    // With nothing pending there is no button. The plural depends on the count: 1 reads
    // "withdrawal", 2 reads "withdrawals".
    if (f.pendingWithdrawals > 0)
        body += fmt::format("<p><a class=\"button\" href=\"/admin/withdrawals?status=pending\">Review {} pending "
                            "withdrawal{}</a></p>",
                            grouped(f.pendingWithdrawals), f.pendingWithdrawals == 1 ? "" : "s");
    body += "<h2>Last 30 days</h2><div class=\"charts\">";
    // Describes one chart of the loop below. The values are a reference into the figures, which
    // outlive the loop, so no series is copied for it.
    struct Chart {
        const char* id;
        const char* title;
        const char* unit;
        const std::vector<std::int64_t>& values;
        double width;
    };
    // The first spans the page on a desktop, so it is drawn wider.
    for (const Chart& c : {Chart{"seen", "Players seen per day", "players", f.seenPerDay, 1280},
                           Chart{"issued", "Coins issued per day", "coins", f.issuedPerDay, 640},
                           Chart{"withdrawn", "Coins requested for withdrawal per day", "coins", f.withdrawnPerDay, 640},
                           Chart{"paid", "Coins paid out per day", "coins", f.paidPerDay, 640},
                           Chart{"refunded", "Coins refunded per day (rejected requests)", "coins", f.refundedPerDay, 640}})
    {
        // Every chart gets a drawing 640 wide. Only one declared wider gets a second, under an id
        // of its own so that the two do not share one in the same page; their classes let the
        // style sheet show the fitting one.
        std::string drawing = html::barChart(html::Series{c.id, c.title, c.unit, f.days, c.values, 640});
        // A wide drawing for a desktop beside the narrow one, whose labels stay readable on a phone.
        if (c.width > 640)
            drawing = html::barChart(html::Series{std::string(c.id) + "-wide", c.title, c.unit, f.days, c.values, c.width})
                          .replace(0, kPlainChart.size(), "<svg class=\"chart wide\"") +
                      drawing.replace(0, kPlainChart.size(), "<svg class=\"chart narrow\"");
        // The numbers themselves, for a reader without hover (a phone) or without sight of the bars.
        std::string numbers = "<details><summary>Numbers by day</summary><div class=\"scroll\"><table class=\"numbers\">"
                              "<thead><tr><th>day</th><th class=\"num\">" + std::string(c.unit) + "</th></tr></thead><tbody>";
        // Runs from the last day to the first. The test comes before the decrement because the
        // index is unsigned and would wrap below zero. A series shorter than the days shows 0 for
        // those it lacks.
        for (std::size_t i = f.days.size(); i-- > 0;)
            numbers += fmt::format("<tr><td>{}</td><td class=\"num\">{}</td></tr>", escape(f.days[i]),
                                   grouped(i < c.values.size() ? c.values[i] : 0));
        numbers += "</tbody></table></div></details>";
        body += fmt::format("<figure class=\"card\"><figcaption>{}</figcaption>{}{}</figure>", c.title, drawing, numbers);
    }
    body += "</div><h2>Recent operator actions</h2>";
    if (actions.empty()) {
        body += "<p class=\"muted\">None yet.</p>";
    } else {
        body += "<div class=\"scroll\"><table><thead><tr><th>when</th><th>operator</th><th>what</th></tr></thead><tbody>";
        // The wording is escaped as a whole here, since actionText leaves names and details as
        // stored.
        for (const auto& a : actions)
            body += fmt::format("<tr><td>{}</td><td>{}</td><td>{}</td></tr>", escape(html::utcTime(a.at)),
                                escape(a.operatorName), escape(actionText(a)));
        body += "</tbody></table></div>";
    }
    body += "<p><a href=\"/admin/audit\">Every operator action, with old and new values</a></p>";
    return layout(frame, "Dashboard", body);
}

// Draws an editor for each known content key, in the editors' order and not that of the values.
// The state belongs to one key, so an error or notice appears in that card alone.
std::string content(const Frame& frame, const std::vector<std::pair<std::string, std::string>>& values,
                    const std::string& publicBase, const EditorState& state)
{
    std::string body = "<h1>Content</h1><p class=\"help\">Everything the app shows around the activities. "
                       "A change is answered to the next request.</p><nav class=\"toc\">";
    for (const auto& editor : contentEditors())
        body += fmt::format("<a href=\"#{}\">{}</a>", editor.key, escape(editor.label));
    body += "</nav>";
    if (!roleAllows(frame.role, OperatorRole::admin))
        body += fmt::format("<p class=\"muted\">Your account has the {} role: it shows content; changing it needs the "
                            "admin role.</p>",
                            roleName(frame.role));
    for (const auto& editor : contentEditors()) {
        // A key with no stored value leaves this empty, and the editor is still drawn so that a
        // first value can be entered.
        std::string value;
        for (const auto& [key, stored] : values)
            if (key == editor.key)
                value = stored;
        body += editorForm(editor, value, frame.csrf, publicBase, state.key == editor.key ? &state : nullptr,
                           roleAllows(frame.role, OperatorRole::admin));
    }
    return layout(frame, "Content", body);
}

// Has three outcomes: the search form alone when no code was asked for, the form with an error
// when no player has it, or the full account. The extra part is markup from the caller and goes in
// unescaped, between the summary and the adjustment form.
std::string player(const Frame& frame, const std::string& askedCode, const std::optional<PlayerDetail>& detail,
                   const std::string& extra, const AdjustForm& adjust)
{
    std::string body = fmt::format(
        "<h1>Players</h1><form class=\"filters\" method=\"get\" action=\"/admin/players\">"
        "<label>Referral code <input type=\"text\" name=\"code\" value=\"{}\" autocapitalize=\"characters\" "
        "spellcheck=\"false\" required></label><button type=\"submit\">Look up</button></form>",
        escape(askedCode));
    if (askedCode.empty())
        return layout(frame, "Players", body);
    if (!detail) {
        body += fmt::format("<p class=\"error\" role=\"alert\">No player has the referral code \u201C{}\u201D.</p>",
                            escape(askedCode));
        return layout(frame, "Players", body);
    }
    const auto& p = *detail;
    // The balance is compared with the sum of the whole ledger as the record gives it, not of the
    // lines listed below, which may be only the latest. If the two differ, the summary says so.
    body += fmt::format(
        "<section class=\"card\"><h2>Player {0}</h2><div class=\"figures\">{1}{2}{3}</div>"
        "<h3>Turns left</h3><ul class=\"turns\"><li>Spin <b>{4}</b></li><li>Lucky spin <b>{5}</b></li>"
        "<li>Scratch <b>{6}</b></li><li>Daily <b>{7}</b></li><li>Math <b>{8}</b></li><li>Watch <b>{9}</b></li></ul>"
        "<p class=\"muted\">Turns of day {10}. Player since {11}. Redeemed code: {12}.</p>{13}</section>",
        escape(p.referralCode), figure("Balance", grouped(p.coins), "coins, " + html::rupees(p.coins)),
        figure("Ledger rows", grouped(p.ledgerRows), "sum " + grouped(p.ledgerSum)),
        figure("Withdrawals", grouped(static_cast<std::int64_t>(p.withdrawals.size()))), p.spin, p.luckySpin, p.scratch,
        p.daily, p.math, p.watch, escape(p.day), escape(html::utcTime(p.createdAt)),
        escape(p.redeemedCode ? *p.redeemedCode : "none"),
        p.ledgerSum == p.coins ? std::string()
                               : "<p class=\"error\" role=\"alert\">The balance does not equal the sum of the ledger.</p>");
    body += extra;
    if (roleAllows(frame.role, OperatorRole::admin)) {
        // The hidden code is that of the player found, not the text searched for, so the
        // adjustment goes to the account on display. Delta and reason are refilled as typed, and
        // each has its own error, tied to its input by id.
        body += fmt::format(
            "<section class=\"card\" id=\"adjust\"><h2>Adjust the balance</h2>"
            "<form method=\"post\" action=\"/admin/players/adjust\" class=\"adjust\">{}"
            "<input type=\"hidden\" name=\"code\" value=\"{}\">"
            "<label>Coins (negative to take off) <input type=\"text\" name=\"delta\" inputmode=\"numeric\" "
            "pattern=\"[+-]?[0-9]{{1,9}}\" value=\"{}\" required{}></label>{}"
            "<label>Reason <input type=\"text\" name=\"reason\" maxlength=\"200\" value=\"{}\" required{}></label>{}"
            "<div class=\"actions\"><button type=\"submit\">Adjust</button></div></form></section>",
            csrfField(frame.csrf), escape(p.referralCode), escape(adjust.delta),
            adjust.deltaError.empty() ? "" : " aria-invalid=\"true\" aria-describedby=\"delta-error\"",
            adjust.deltaError.empty() ? std::string()
                                      : fmt::format("<p class=\"field-error\" id=\"delta-error\" role=\"alert\">{}</p>",
                                                    escape(adjust.deltaError)),
            escape(adjust.reason), adjust.reasonError.empty() ? "" : " aria-invalid=\"true\" aria-describedby=\"reason-error\"",
            adjust.reasonError.empty() ? std::string()
                                       : fmt::format("<p class=\"field-error\" id=\"reason-error\" role=\"alert\">{}</p>",
                                                     escape(adjust.reasonError)));
    }
    body += fmt::format("<section class=\"card\"><h2>Flags</h2>{}</section>", flagList(p.flags));
    body += "<section class=\"card\"><h2>Withdrawals</h2>";
    body += p.withdrawals.empty() ? "<p class=\"muted\">None.</p>" : withdrawalTable(p.withdrawals);
    body += "</section>";
    // The heading mentions a cut only when there are more rows than lines loaded: 50 lines of 80
    // rows add ", the latest 50 of 80".
    body += fmt::format("<section class=\"card\"><h2>Ledger</h2><p class=\"muted\">Newest first{}.</p>{}</section>",
                        p.ledgerRows > static_cast<std::int64_t>(p.ledger.size())
                            ? fmt::format(", the latest {} of {}", p.ledger.size(), grouped(p.ledgerRows))
                            : std::string(),
                        ledgerTable(p.ledger));
    return layout(frame, "Player " + p.referralCode, body);
}

} // namespace zorvane::server::pages
