/*
 * Builds the operator pages for withdrawals, refusals and player risk as HTML strings, working
 * only from the data handed in. A decision passes through two forms: desk() posts checkboxes named
 * "w" plus the request id to the review address, and review() repeats those names as hidden fields
 * and posts them to the decide address. desk(), review() and flagged() return whole pages through
 * framed(), while playerRisk() returns bare sections for a caller to place. The small helpers
 * mostly return finished markup that is inserted as it is, but queryLink() and decisionSummary()
 * return plain text, which their users here escape.
 */
#include "console/DeskPages.hpp"

#include "console/Html.hpp"

#include <fmt/format.h>
#include <map>

namespace zorvane::server::pages {
namespace {

using html::escape;
using html::grouped;

// The singular is used for exactly 1, so 0 takes the plural: 0 gives "0 requests", 1 gives "1
// request" and 1200 gives "1,200 requests".
std::string plural(std::int64_t n, const char* one, const char* many)
{
    return fmt::format("{} {}", grouped(n), n == 1 ? one : many);
}

// The level serves both as a CSS class and as the visible word, so renaming a level also changes
// which style applies. The score is rounded to one decimal, and the first piece of evidence
// becomes the tooltip, left empty when there is none. The result is markup and must not be escaped
// again.
std::string riskBadge(const RiskScore& risk)
{
    return fmt::format("<span class=\"risk {0}\" title=\"{1}\">{0} {2:.1f}</span>", risk.level,
                       escape(risk.evidence.empty() ? "" : risk.evidence.front()), risk.score);
}

// Rebuilds the address of the current view, so that sorting or paging keeps the filters. Sort,
// direction and page are arguments because those are what the callers change; the rest comes from
// the query. The ampersands are plain here, so the result has to be escaped before it goes into an
// href.
std::string queryLink(const DeskQuery& q, const std::string& sort, bool descending, std::int64_t page)
{
    std::string link = fmt::format("/admin/withdrawals?status={}&method={}&risk={}&sort={}&dir={}&page={}", q.status,
                                   q.method, q.risk, sort, descending ? "desc" : "asc", page);
    // The optional filters are added only when set. The test is on the optional and not on its
    // number, so a minimum of 0 still appears as "&min=0".
    if (q.minRupees)
        link += fmt::format("&min={}", *q.minRupees);
    if (q.maxRupees)
        link += fmt::format("&max={}", *q.maxRupees);
    if (q.olderThanDays)
        link += fmt::format("&age={}", *q.olderThanDays);
    if (q.player)
        link += "&player=" + *q.player;
    return link;
}

// Each header links to page 1, because a page number from the old order points at different rows
// in the new one.
std::string sortHeader(const DeskQuery& q, const char* sort, const char* label)
{
    const bool current = q.sort == sort;
    // A click on the column already sorted by reverses it. Another column starts descending,
    // except age, which starts ascending. With age ascending now, the age header links to "desc"
    // and so does the amount header; from the amount column, the age header links to "asc".
    const bool descending = current ? !q.descending : std::string_view(sort) != "age";
    // The arrow and aria-sort describe the order shown now, while the link holds the order a click
    // will bring, so the two differ on the current column.
    return fmt::format("<th{}><a href=\"{}\">{}{}</a></th>",
                       current ? fmt::format(" aria-sort=\"{}\"", q.descending ? "descending" : "ascending") : "",
                       escape(queryLink(q, sort, descending, 1)), label,
                       current ? (q.descending ? " \u2193" : " \u2191") : "");
}

// The comparison uses the raw value, before escaping. If no option equals the chosen one, none is
// marked and a browser falls back to the first in the list.
std::string option(const std::string& value, const std::string& label, const std::string& chosen)
{
    return fmt::format("<option value=\"{}\"{}>{}</option>", escape(value), value == chosen ? " selected" : "",
                       escape(label));
}

// Every source that moved the balance; a zero stays out to keep the row short.
std::string sources(const DeskRow& r)
{
    const auto& s = r.player.sources;
    std::string out = "<dl class=\"sources\">";
    // Zero lines are dropped unless the caller insists, which it does for syncs, withdrawn and
    // balance, so those three appear even for a player without any movement.
    auto line = [&](const char* label, std::int64_t value, bool always = false, const char* sign = "") {
        if (value != 0 || always)
            out += fmt::format("<dt>{}</dt><dd>{}{}</dd>", label, sign, grouped(value));
    };
    line("Coin syncs", s.syncs, true);
    // This amount is a part of the coin syncs line above and not a further source, so adding both
    // would count it twice. Three visits show as 150.
    line("of which task rewards", s.taskVisits * 50);
    line("Referral rewards", s.referrals);
    line("Adjustments", s.adjustments);
    line("Refunds", s.refunds);
    line("Starting balance", s.start);
    // The withdrawn sum is stored as a positive number, so the minus is put in front as text: 5000
    // shows as "−5,000". At zero the sign is left out.
    line("Withdrawn", s.withdrawn, true, s.withdrawn ? "\u2212" : "");
    line("Balance", r.player.balance, true);
    return out + "</dl>";
}

// The three markers are independent, so a row may carry none or all of them. Each ends with a
// space, which lets callers put further markup right after it.
std::string markers(const DeskRow& r)
{
    std::string out;
    if (r.player.hold)
        out += "<span class=\"marker hold\">on hold</span> ";
    // One player on an account is just the one who asked, so the marker starts at two.
    if (r.accountPlayers > 1)
        out += fmt::format("<span class=\"marker farm\" title=\"the same payment account in requests of {} players\">"
                           "account shared by {}</span> ",
                           r.accountPlayers, plural(r.accountPlayers, "player", "players"));
    // The repeat flag decides whether this shows, but the number comes from the player's own
    // pending count.
    if (r.repeat)
        out += fmt::format("<span class=\"marker repeat\">{} pending</span> ",
                           plural(r.player.pending, "request", "requests"));
    return out;
}

} // namespace

// Plain text, used by review() in both its heading and its submit button so that they name the
// same count and sum. Two requests of 10000 and 30000 coins, one by Paytm and one by GPay, give "2
// requests: 1 GPay, 1 Paytm, ₹400.00 in all".
std::string decisionSummary(const std::vector<DeskRow>& rows)
{
    // The map keeps methods sorted by name, so the text depends on which rows are given and not on
    // their order.
    std::map<std::string, std::int64_t> methods;
    std::int64_t coins = 0;
    for (const auto& r : rows) {
        ++methods[r.request.method];
        // Coins are added up first and turned into rupees once at the end, so the sum stays in
        // whole coins.
        coins += r.request.points;
    }
    std::string byMethod;
    for (const auto& [method, n] : methods)
        byMethod += (byMethod.empty() ? "" : ", ") + fmt::format("{} {}", grouped(n), method);
    return fmt::format("{}: {}, {} in all", plural(static_cast<std::int64_t>(rows.size()), "request", "requests"),
                       byMethod, html::rupees(coins));
}

// The page is assembled top to bottom: filters, totals, then either a short message or the table
// with its bulk buttons and pager. The query is echoed into the filter controls, the sort headers
// and the pager links, so all three must agree on the parameter names queryLink() writes.
std::string desk(const Frame& frame, const DeskPage& page)
{
    const auto& q = page.query;
    std::string body = "<h1>Withdrawals</h1>";
    // The form uses GET, so the filters end up in the address and a view can be reloaded or
    // bookmarked. It sends no page number. The arguments below must stay in the order of the
    // placeholders, since these have no indexes. The player field is added only when the view is
    // already narrowed to one player; without it, pressing Show would drop that filter.
    body += fmt::format(
        "<form class=\"filters\" method=\"get\" action=\"/admin/withdrawals\">"
        "<label>Status <select name=\"status\">{}{}{}{}</select></label>"
        "<label>Method <select name=\"method\">{}{}{}{}</select></label>"
        "<label>Rupees from <input type=\"number\" name=\"min\" min=\"0\" value=\"{}\"></label>"
        "<label>to <input type=\"number\" name=\"max\" min=\"0\" value=\"{}\"></label>"
        "<label>Older than (days) <input type=\"number\" name=\"age\" min=\"0\" value=\"{}\"></label>"
        "<label>Risk <select name=\"risk\">{}{}{}</select></label>"
        "<label>Sort by <select name=\"sort\">{}{}{}</select></label>"
        "<label>Order <select name=\"dir\">{}{}</select></label>"
        "{}<button type=\"submit\">Show</button></form>",
        option("pending", "pending", q.status), option("paid", "paid", q.status), option("rejected", "rejected", q.status),
        option("all", "all", q.status), option("all", "all", q.method), option("Paytm", "Paytm", q.method),
        option("Paypal", "PayPal", q.method), option("GPay", "GPay", q.method),
        q.minRupees ? std::to_string(*q.minRupees) : "", q.maxRupees ? std::to_string(*q.maxRupees) : "",
        q.olderThanDays ? std::to_string(*q.olderThanDays) : "", option("all", "all", q.risk),
        option("watch", "watch or review", q.risk), option("review", "review", q.risk),
        option("age", "age", q.sort), option("amount", "rupees", q.sort), option("risk", "risk", q.sort),
        option("asc", "ascending", q.descending ? "desc" : "asc"), option("desc", "descending", q.descending ? "desc" : "asc"),
        q.player ? fmt::format("<label>Player <input type=\"text\" name=\"player\" value=\"{}\"></label>", escape(*q.player))
                 : std::string());
    // The count and the sum come from the page's matching totals and not from adding up the rows
    // listed below.
    body += fmt::format("<p>{} matching, {} coins ({}). <a href=\"/admin/withdrawals/payouts.csv\" download>Download "
                        "today's payouts (CSV)</a></p>",
                        plural(page.matching, "request", "requests"), grouped(page.matchingCoins),
                        html::rupees(page.matchingCoins));
    // The filter form is already in the body at this point, so an empty result still lets the
    // operator change the filters.
    if (page.rows.empty())
        return framed(frame, "Withdrawals", body + "<p class=\"muted\">No withdrawals match.</p>");

    // A viewer sees the table without the means to decide.
    const bool decides = roleAllows(frame.role, OperatorRole::payer);
    body += fmt::format("<form method=\"post\" action=\"/admin/withdrawals/review\" class=\"desk\">{}",
                        hiddenCsrf(frame.csrf));
    // Both buttons submit the same form under the name "decision", and a browser sends only the
    // one that was pressed, which is how the review step learns whether to pay or reject. The row
    // checkboxes below depend on the same role test, so buttons and checkboxes appear or vanish
    // together.
    if (decides)
        body += "<div class=\"bulk\"><button type=\"submit\" name=\"decision\" value=\"pay\" class=\"pay\">Pay selected\u2026"
            "</button> <button type=\"submit\" name=\"decision\" value=\"reject\" class=\"reject\">Reject selected\u2026"
            "</button> <span class=\"selection\" aria-live=\"polite\"></span> <span class=\"muted\">The next page names "
            "the count, methods, accounts and rupees before anything changes.</span></div>";
    body += "<div class=\"scroll\"><table class=\"desk-table\"><thead><tr><th><span class=\"sr\">select</span></th>";
    body += sortHeader(q, "age", "#, asked") + sortHeader(q, "amount", "rupees") +
            "<th>method and account</th><th>player</th>" + sortHeader(q, "risk", "risk") +
            "<th>coins by source</th><th>activity</th><th>requests</th><th>status</th></tr></thead><tbody>";
    for (const auto& r : page.rows) {
        const auto& w = r.request;
        // Only a pending request gets a checkbox, matching the store's rule that a decision needs
        // every request to be pending.
        const bool pending = w.status == "pending";
        std::string status = fmt::format("<span class=\"badge {0}\">{0}</span>", escape(w.status));
        // The operator and time appear once a decision exists. The reference and the reason are
        // tested separately, so each shows only when it has text.
        if (w.decision)
            status += fmt::format("<div class=\"muted\">by {} {}</div>", escape(w.decision->operatorName),
                                  escape(html::utcTime(w.decision->at)));
        if (!r.request.reference.empty())
            status += fmt::format("<div>reference {}</div>", escape(r.request.reference));
        if (!r.request.reason.empty())
            status += fmt::format("<div>reason: {}</div>", escape(r.request.reason));
        // The placeholders are numbered because the id and the player code are used several times.
        // An argument inserted in the middle shifts every later index, so add new ones at the end
        // or renumber. The row's "w" id doubles as an anchor, and the same "w" name on the
        // checkbox is what the review form receives. data-coins holds the number without grouping
        // commas, so that it can be read as a number.
        body += fmt::format(
            "<tr id=\"w{0}\" class=\"risk-{1}\"><td>{2}</td><td>#{0}<div class=\"muted\">{3}</div></td>"
            "<td class=\"num\"><b>{4}</b><div class=\"muted\">{5} coins</div></td>"
            "<td>{6}<div class=\"dest\">{7}</div>{8}</td>"
            "<td><a href=\"/admin/players?code={9}\">{9}</a></td>"
            "<td>{10}<div class=\"evidence\">{11}</div></td><td>{12}</td>"
            "<td>{13} active<div>{14} a day on average</div><div class=\"muted\">ceiling {15}</div></td>"
            "<td><a href=\"/admin/withdrawals?status=all&amp;player={9}\">{16} pending, {17} paid, {18} rejected</a></td>"
            "<td>{19}</td></tr>",
            w.id, r.risk.level,
            pending && decides ? fmt::format("<input type=\"checkbox\" name=\"w{0}\" value=\"1\" data-coins=\"{1}\" aria-label=\"select #{0}\">",
                                  w.id, w.points)
                    : std::string(),
            escape(html::utcTime(w.createdAt)), html::rupees(w.points), grouped(w.points), escape(w.method),
            escape(w.destination), markers(r), escape(w.playerCode), riskBadge(r.risk),
            escape(r.risk.evidence.empty() ? "" : r.risk.evidence.front()), sources(r),
            plural(r.daysActive, "day", "days"), grouped(r.earnedPerActiveDay), grouped(page.dailyCeiling),
            grouped(r.player.pending), grouped(r.player.paid), grouped(r.player.rejected), status);
    }
    // The decision form closes here, so the pager links stand outside it.
    body += "</tbody></table></div></form>";
    body += "<nav class=\"pager\" aria-label=\"pages\">";
    // Pages count from 1. The current one is plain text instead of a link, and the others keep the
    // sort and direction in use.
    for (std::int64_t p = 1; p <= page.pages; ++p)
        body += p == q.page ? fmt::format("<span aria-current=\"page\">{}</span>", p)
                            : fmt::format("<a href=\"{}\">{}</a>", escape(queryLink(q, q.sort, q.descending, p)), p);
    body += fmt::format("</nav><p class=\"muted\">Page {} of {}, {} a page.</p>", q.page, page.pages, kDeskPageSize);
    return framed(frame, "Withdrawals", body);
}

// Shows what is about to be decided and asks for the one text the decision needs: a reference to
// pay, a reason to reject. When form.error is set, the same page is drawn again with the text
// already typed and the message beside the field.
std::string review(const Frame& frame, const ReviewForm& form)
{
    const char* verb = form.pay ? "Pay" : "Reject";
    std::string body = fmt::format("<h1>{} {}</h1>", verb, escape(decisionSummary(form.rows)));
    // The decision travels as a hidden field here, since this form has a single submit button that
    // carries no name.
    body += fmt::format("<form method=\"post\" action=\"/admin/withdrawals/decide\" class=\"card review\">{}"
                        "<input type=\"hidden\" name=\"decision\" value=\"{}\">",
                        hiddenCsrf(frame.csrf), form.pay ? "pay" : "reject");
    body += "<div class=\"scroll\"><table><thead><tr><th>#</th><th>method</th><th>account</th><th>rupees</th>"
            "<th>player</th><th>risk</th></tr></thead><tbody>";
    // Every row shown also posts its id in a hidden field, so the set submitted is the set listed.
    // Leaving a row out of the table would leave it out of the decision too.
    for (const auto& r : form.rows) {
        const auto& w = r.request;
        body += fmt::format("<tr><td>#{0}<input type=\"hidden\" name=\"w{0}\" value=\"1\"></td><td>{1}</td>"
                            "<td class=\"dest\">{2}</td><td class=\"num\">{3}</td><td>{4} {5}</td><td>{6} {7}</td></tr>",
                            w.id, escape(w.method), escape(w.destination), html::rupees(w.points), escape(w.playerCode),
                            markers(r), riskBadge(r.risk), escape(r.risk.evidence.front()));
    }
    body += "</tbody></table></div>";
    // This name builds the id of the error text. It must match the ids written out in
    // aria-describedby below, or a screen reader no longer ties the message to the input.
    const char* field = form.pay ? "reference" : "reason";
    const std::string error =
        form.error.empty() ? std::string()
                           : fmt::format("<span class=\"field-error\" id=\"{}-error\" role=\"alert\">{}</span>", field,
                                         escape(form.error));
    // The two branches differ in label, field name and length limit: 64 characters for a
    // reference, 200 for a reason. The aria attributes are added only with an error, because
    // otherwise the element they point to is not on the page.
    if (form.pay)
        body += fmt::format("<label>Payout reference from the payment provider <input type=\"text\" name=\"reference\" "
                            "value=\"{}\" maxlength=\"64\" required autofocus{}></label>{}",
                            escape(form.reference), form.error.empty() ? "" : " aria-invalid=\"true\" aria-describedby=\"reference-error\"",
                            error);
    else
        body += fmt::format("<label>Reason (kept with the request and shown to operators) <input type=\"text\" "
                            "name=\"reason\" value=\"{}\" maxlength=\"200\" required autofocus{}></label>{}",
                            escape(form.reason), form.error.empty() ? "" : " aria-invalid=\"true\" aria-describedby=\"reason-error\"",
                            error);
    // The button repeats the summary, so the count and rupees are in view at the moment of
    // pressing. Cancel is a plain link that submits nothing.
    body += fmt::format("<div class=\"actions\"><button type=\"submit\" class=\"{}\">{} {}</button> "
                        "<a href=\"/admin/withdrawals\">Cancel</a></div></form>",
                        form.pay ? "pay" : "reject", form.pay ? "Mark paid:" : "Reject and refund:",
                        escape(decisionSummary(form.rows)));
    return framed(frame, std::string(verb) + " withdrawals", body);
}

// Draws one day's refusals in two tables, players and addresses, below a row of links to the other
// days.
std::string flagged(const Frame& frame, const std::string& day, const std::vector<std::string>& days,
                    const FlaggedDay& flagged)
{
    std::string body = "<h1>Flagged</h1><nav class=\"days\">";
    // The days are walked backwards, so a list given oldest first shows the newest day first. The
    // day on view is plain text, not a link.
    for (auto d = days.rbegin(); d != days.rend(); ++d)
        body += *d == day ? fmt::format("<span aria-current=\"page\">{}</span>", escape(*d))
                          : fmt::format("<a href=\"/admin/flagged?day={0}\">{0}</a>", escape(*d));
    body += "</nav>";
    // Only the controls that refused, so the row fits a phone.
    auto refusedBy = [](const std::array<std::int64_t, kControlCount>& refusals) {
        std::string out;
        // The position in the array is the control's numeric value, which is why the index can be
        // cast to Control to find its name. A control that refused three times shows its name
        // followed by "×3".
        for (std::size_t c = 0; c < kControlCount; ++c)
            if (refusals[c])
                out += fmt::format("<span class=\"flag\">{}</span>&nbsp;\u00D7{} ", controlName(static_cast<Control>(c)),
                                   grouped(refusals[c]));
        return out;
    };
    body += fmt::format("<h2>Players refused on {}</h2>", escape(day));
    // The heading stays even when nothing was refused, so an empty day reads as "None." and not as
    // a table that failed to load.
    if (flagged.players.empty()) {
        body += "<p class=\"muted\">None.</p>";
    } else {
        body += "<div class=\"scroll\"><table class=\"stack\"><thead><tr><th>player</th><th>refused by</th>"
                "<th class=\"num\">balance</th><th>pending withdrawals</th></tr></thead><tbody>";
        // The data-label attributes repeat the column titles inside the cells, so keep them in
        // step with the header. A player with pending withdrawals gets a link to the desk narrowed
        // to that code; otherwise the cell says "none".
        for (const auto& p : flagged.players)
            body += fmt::format(
                "<tr><td><a href=\"/admin/players?code={0}\">{0}</a></td><td data-label=\"refused by\">{1}</td>"
                "<td class=\"num\" data-label=\"balance\">{2}</td><td data-label=\"pending\">{3}</td></tr>",
                escape(p.referralCode), refusedBy(p.refusals), grouped(p.coins),
                p.pendingWithdrawals ? fmt::format("<a href=\"/admin/withdrawals?player={}\">{}, {}</a>", escape(p.referralCode),
                                                   plural(p.pendingWithdrawals, "request", "requests"),
                                                   html::rupees(p.pendingCoins))
                                     : std::string("none"));
        body += "</tbody></table></div>";
    }
    body += fmt::format("<h2>Addresses refused on {}</h2>", escape(day));
    if (flagged.addresses.empty()) {
        body += "<p class=\"muted\">None.</p>";
    } else {
        body += "<div class=\"scroll\"><table><thead><tr><th>address</th><th>refused by</th></tr></thead><tbody>";
        for (const auto& a : flagged.addresses)
            body += fmt::format("<tr><td class=\"dest\">{}</td><td>{}</td></tr>", escape(a.address), refusedBy(a.refusals));
        body += "</tbody></table></div>";
    }
    return framed(frame, "Flagged", body);
}

// Returns three sections in a row (risk, hold, redeemers) without a page frame. Their ids allow
// links straight to a section.
std::string playerRisk(const Frame& frame, const std::string& code, const RiskScore& risk,
                       const std::optional<PlayerHold>& hold, const std::vector<Redeemer>& redeemers,
                       const std::string& holdError, const std::string& holdNotice)
{
    std::string out = fmt::format("<section class=\"card\" id=\"risk\"><h2>Risk {}</h2><ul class=\"evidence\">",
                                  riskBadge(risk));
    for (const auto& e : risk.evidence)
        out += fmt::format("<li>{}</li>", escape(e));
    // The number of days is the size of the risk score's day list, not the span between the first
    // and last sync.
    out += fmt::format("</ul><p class=\"muted\">{} over {}; {} coins.</p></section>", plural(risk.syncs, "sync", "syncs"),
                       plural(static_cast<std::int64_t>(risk.days.size()), "day", "days"), grouped(risk.coins));
    out += "<section class=\"card\" id=\"hold\"><h2>Hold</h2>";
    if (!holdNotice.empty())
        out += fmt::format("<p class=\"notice\" role=\"status\">{}</p>", escape(holdNotice));
    // Built before the branches because both payer forms below place it; it is an empty string
    // when there is nothing to report.
    const std::string error = holdError.empty() ? std::string()
                                                : fmt::format("<span class=\"field-error\" role=\"alert\">{}</span>",
                                                              escape(holdError));
    // There are three cases. Without the payer role the state is only described, with no form and
    // no error text. A payer sees the release form when a hold exists, and otherwise the form to
    // place one, which requires a reason.
    if (!roleAllows(frame.role, OperatorRole::payer))
        out += hold ? fmt::format("<p><b>On hold</b> since {} by {}: {}.</p>", escape(html::utcTime(hold->at)),
                                  escape(hold->operatorName), escape(hold->reason))
                    : std::string("<p class=\"muted\">Not on hold.</p>");
    else if (hold)
        out += fmt::format("<p><b>On hold</b> since {} by {}: {}. Its withdrawal requests are refused and its pending "
                           "ones cannot be paid.</p><form method=\"post\" action=\"/admin/players/release\">{}"
                           "<input type=\"hidden\" name=\"code\" value=\"{}\"><button type=\"submit\">Release the hold"
                           "</button>{}</form>",
                           escape(html::utcTime(hold->at)), escape(hold->operatorName), escape(hold->reason),
                           hiddenCsrf(frame.csrf), escape(code), error);
    else
        out += fmt::format("<form method=\"post\" action=\"/admin/players/hold\" class=\"hold\">{}"
                           "<input type=\"hidden\" name=\"code\" value=\"{}\">"
                           "<label>Reason <input type=\"text\" name=\"reason\" maxlength=\"200\" required></label>{}"
                           "<div class=\"actions\"><button type=\"submit\" class=\"reject\">Hold withdrawals</button></div>"
                           "</form>",
                           hiddenCsrf(frame.csrf), escape(code), error);
    out += "</section><section class=\"card\" id=\"redeemers\"><h2>Who redeemed this code</h2>";
    if (redeemers.empty()) {
        out += "<p class=\"muted\">Nobody yet.</p>";
    } else {
        // The addresses are counted in a pass of their own, because the first row already needs
        // the final total. With three redemptions from one address, each of the three rows says "3
        // from this address".
        std::map<std::string, std::int64_t> perAddress;
        for (const auto& r : redeemers)
            ++perAddress[r.address];
        out += "<div class=\"scroll\"><table><thead><tr><th>player</th><th>when</th><th>from</th></tr></thead><tbody>";
        // Redemptions without an address are all counted under the empty string, so the marker
        // also tests for that; otherwise unrelated players would appear to share one.
        for (const auto& r : redeemers)
            out += fmt::format("<tr><td><a href=\"/admin/players?code={0}\">{0}</a></td><td>{1}</td><td>{2}{3}</td></tr>",
                               escape(r.code), escape(html::utcTime(r.at)),
                               r.address.empty() ? "<span class=\"muted\">not kept</span>" : escape(r.address),
                               !r.address.empty() && perAddress[r.address] > 1
                                   ? fmt::format(" <span class=\"marker farm\">{} from this address</span>",
                                                 grouped(perAddress[r.address]))
                                   : "");
        out += "</tbody></table></div>";
    }
    return out + "</section>";
}

} // namespace zorvane::server::pages
