// interp/plan/arguments.cpp — the plans of call arguments, kept on the call's ")": single
// variables and literals pushed as the walk pushes them, computed numbers passed as the new
// Variable their by-value copy would be, a call alone, anything else by the general walk.
#include "interp/plan/plan.h"

namespace {

// The token after the argument that begins at p: its separator or the call's ")" (null when
// the tokens are not well formed). Bracketed tokens are stepped over whole.
CodeToken* ArgumentEnd(CodeToken* p, CodeToken* close) {
    while (p != nullptr && p != close && p->code != TokenCode::ArgumentComma) {
        switch (p->code) {
        case TokenCode::GroupOpen:
        case TokenCode::IndexOpen:
        case TokenCode::BlockOpen:
        case TokenCode::Call:
        case TokenCode::ResolvedCall:
            p = p->link;
            break;
        default:
            break;
        }
        if (p != nullptr) p = PeekNext(p);
    }
    return p;
}

}  // namespace

const CallPlan* CallPlanAt(CodeToken* first, CodeToken* close) {
    if (const CallPlan* kept = KeptCallPlan(close)) return kept;
    auto* plan = static_cast<CallPlan*>(PlanStorage(sizeof(CallPlan)));
    *plan = CallPlan{};
    close->value.pointer = plan;
    int32_t count = 0;
    for (CodeToken* p = first; p != close;) {
        CodeToken* end = ArgumentEnd(p, close);
        if (end == nullptr || end == p || count == 255) return plan;
        ++count;
        if (end == close) break;
        p = PeekNext(end);
        // A separator right before the ")": left to the general walk, which reports the
        // missing argument.
        if (p == nullptr || p == close) return plan;
    }
    auto* arguments = static_cast<ArgumentPlan*>(PlanStorage(sizeof(ArgumentPlan) * static_cast<size_t>(count)));
    CodeToken* p = first;
    for (int32_t k = 0; k < count; ++k) {
        ArgumentPlan& a = arguments[k];
        CodeToken* end = ArgumentEnd(p, close);
        a = {ArgumentKind::General, 0, IntNumber(0), p, nullptr, {nullptr, nullptr, 0, 0}, end, close};
        int32_t c = p->code;
        if (c == TokenCode::LocalSlot && PeekNext(p) == end) {
            a.slot = p->value.number;
            a.kind = a.slot < 0 ? ArgumentKind::Parameter : ArgumentKind::Local;
        } else if (c == TokenCode::Value && PeekNext(p) == end) {
            const Variable* v = p->value.variable;
            if (v->name != nullptr)
                a.kind = ArgumentKind::Global;
            else if (ReadScalarNumber(v, &a.number))
                a.kind = ArgumentKind::Literal;  // a literal never changes
            else
                a.kind = ArgumentKind::Value;
        } else if ((c == TokenCode::Value || c == TokenCode::LocalSlot) && CodeOf(PeekNext(p)) == TokenCode::IndexOpen &&
                   PeekNext(PeekNext(p)->link) == end &&
                   (c == TokenCode::LocalSlot || p->value.variable->name != nullptr)) {
            // A variable's element: the walk's index, its reference passed as the variable's own.
            CodeToken* open = PeekNext(p);
            CodeToken* q = PeekNext(open);
            const NumberPlan* index = q != open->link && BeginsPlans(CodeOf(q)) ? KeptNumberPlan(q, open->link, 0) : nullptr;
            if (index != nullptr && index->count > 0 && index->after == open->link) {
                a.kind = ArgumentKind::Element;
                a.plan = index;
            }
        } else if ((c == TokenCode::Call || c == TokenCode::ResolvedCall) && PeekNext(p->link) == end) {
            a.kind = ArgumentKind::Call;
        } else if (BeginsPlans(c)) {
            // Any other path of a variable that ends at the separator: what it leads to.
            CodeToken* q = PeekNext(p);
            AccessPath path;
            if ((c == TokenCode::LocalSlot || (c == TokenCode::Value && p->value.variable->name != nullptr)) &&
                BuildAccessPath(q, &path) && path.length > 0 && q == end) {
                a.kind = ArgumentKind::Path;
                a.path = path;
                if (end != close) p = FollowNext(end, &a.after);
                continue;
            }
            const NumberPlan* number = KeptNumberPlan(p, close, 0);
            if (number->count > 0 && number->computed && number->after == end) {
                a.kind = ArgumentKind::Number;
                a.plan = number;
            }
        }
        if (end != close) p = FollowNext(end, &a.after);
    }
    plan->arguments = arguments;
    plan->count = count;
    return plan;
}
