// interp/plan/sequence.cpp — statement nodes (sequence.h): made as statements first run, and run
// in their place. Each kind does what ExecuteStatements and its walkers do for that statement
// when executing with no label sought, with the plans of its parts; what the nodes do not cover
// is handed to ExecuteStatements at the statement where it begins.
#include "base/messages.h"
#include "base/safepoint.h"
#include "base/stackcheck.h"
#include "interp/plan/sequence.h"

using namespace Completion;

namespace {

// The token after t and a ";" that follows it (PastWithSemicolon), *visited what that visits last.
CodeToken* PastWithSemicolonAt(CodeToken* t, const CodeToken** visited) {
    CodeToken* p = FollowNext(t, visited);
    if (CodeOf(p) == TokenCode::Semicolon) p = FollowNext(p, visited);
    return p;
}

inline void Visit(const CodeToken* visited) {
    if (visited != nullptr) LastVisitedToken = visited;
}

StatementNode* NewNode(CodeToken* t) {
    auto* n = static_cast<StatementNode*>(PlanStorage(sizeof(StatementNode)));
    *n = StatementNode{};
    n->token = t;
    n->over.allowed = -1;
    switch (CodeOf(t)) {
    case 0:
    case TokenCode::BlockClose:
        n->kind = NodeKind::End;
        break;
    case TokenCode::Semicolon:
        n->kind = NodeKind::Empty;
        n->next = FollowNext(t, &n->visited);
        break;
    case TokenCode::BlockOpen:
        n->kind = NodeKind::Block;
        n->start = FollowNext(t, &n->startVisited);
        n->next = FollowNext(t->link, &n->visited);
        break;
    case TokenCode::Break:
    case TokenCode::Continue:
        n->kind = t->code == TokenCode::Break ? NodeKind::Break : NodeKind::Continue;
        n->next = PastWithSemicolonAt(t, &n->visited);
        break;
    case TokenCode::Return:
        n->kind = NodeKind::Return;
        break;
    case TokenCode::If:
    case TokenCode::While: {
        n->kind = t->code == TokenCode::If ? NodeKind::If : NodeKind::While;
        n->next = FollowNext(t, &n->visited);
        const ConditionPlan* plan = ConditionPlanAt(t);
        n->plan = plan;
        n->planVisited = plan->visited != nullptr ? plan->visited : n->visited;
        break;
    }
    case TokenCode::Switch:
    case TokenCode::Do:
    case TokenCode::For:
        n->kind = NodeKind::Keyword;
        break;
    case TokenCode::Label:
    case TokenCode::Goto:
    case TokenCode::Else:
    case TokenCode::Case:
    case TokenCode::Default:
        n->kind = NodeKind::General;
        break;
    case TokenCode::Call:
    case TokenCode::ResolvedCall: {
        // A call as the whole statement.
        int32_t a = CodeOf(PeekNext(t->link));
        n->kind = NodeKind::Expression;
        if (EndsExpression(a)) {
            n->kind = NodeKind::Call;
            n->next = FollowNext(t->link, &n->visited);
            if (a == TokenCode::Semicolon) n->next = FollowNext(n->next, &n->visited);
        }
        break;
    }
    case TokenCode::Increment:
    case TokenCode::Decrement:
        n->kind = NodeKind::Expression;
        if (const AssignmentPlan* plan = PrefixStepPlan(t)) {
            n->kind = NodeKind::Assignment;
            n->plan = plan;
        }
        break;
    default:
        n->kind = NodeKind::Expression;
        if (HoldsPlans(t->code)) {
            const AssignmentPlan* plan = AssignmentPlanAt(t);
            if (plan->form != AssignmentForm::None) {
                n->kind = NodeKind::Assignment;
                n->plan = plan;
            }
        }
        break;
    }
    return n;
}

// The first walk over the statement of node in skip mode with allowed, kept.
[[gnu::noinline]] int FirstWalkOver(ScriptFunction* context, StatementNode* node, VariableStack* stack, int allowed,
                                    const char** pendingLabel, CodeToken** position) {
    int code = 0;
    CodeToken* p = ExecuteStatements(context, node->token, stack, allowed, &code, false, pendingLabel);
    node->over = {p, LastVisitedToken, allowed, code};
    *position = p;
    return code;
}

// The walk over the statement of node in skip mode with allowed, as its first walk went: its
// completion code, *position where it ends.
[[gnu::always_inline]] inline int WalkOverNode(ScriptFunction* context, StatementNode* node, VariableStack* stack,
                                               int allowed, const char** pendingLabel, CodeToken** position) {
    const WalkOver& w = node->over;
    if (w.allowed == allowed) [[likely]] {
        LastVisitedToken = w.visited;
        *position = w.next;
        return w.code;
    }
    return FirstWalkOver(context, node, stack, allowed, pendingLabel, position);
}

// WalkOverKept with the node's walk inline.
[[gnu::always_inline]] inline int WalkOverInline(ScriptFunction* context, StatementNode** holder, CodeToken* t,
                                                 VariableStack* stack, int allowed, const char** pendingLabel,
                                                 CodeToken** position) {
    StatementNode* node = *holder;
    if (node != nullptr && node->token == t) [[likely]]
        return WalkOverNode(context, node, stack, allowed, pendingLabel, position);
    return WalkOverKept(context, holder, t, stack, allowed, pendingLabel, position);
}

}  // namespace

int WalkOverKept(ScriptFunction* context, StatementNode** holder, CodeToken* t, VariableStack* stack, int allowed,
               const char** pendingLabel, CodeToken** position) {
    StatementNode* node = *holder;
    if (node == nullptr || node->token != t) [[unlikely]] {
        node = NodeAt(holder, t);
        if (node == nullptr) {
            int code = 0;
            *position = ExecuteStatements(context, t, stack, allowed, &code, false, pendingLabel);
            return code;
        }
    }
    return WalkOverNode(context, node, stack, allowed, pendingLabel, position);
}

namespace {

// The condition of an if or while node, computed: *position after it.
[[gnu::always_inline]] inline bool NodeCondition(ScriptFunction* context, const StatementNode* n, VariableStack* stack,
                                                 CodeToken** position) {
    const auto* plan = static_cast<const ConditionPlan*>(n->plan);
    bool truth;
    if (plan->inside != nullptr && stack->count == 0 && RunConditionTruth(context, plan->inside, &truth)) [[likely]] {
        LastVisitedToken = n->planVisited;
        *position = plan->next;
        return truth;
    }
    LastVisitedToken = n->visited;  // the walk steps from the keyword to the "("
    CodeToken* p = n->next;
    if (plan->call == nullptr || stack->count != 0 || !CallCondition(context, stack, plan, &truth, &p))
        truth = EvaluateCondition(context, stack, &p, nullptr, true);
    *position = p;
    return truth;
}

// A statement the nodes do not cover, as ExecuteStatements runs one.
[[gnu::noinline]] int RunGeneral(ScriptFunction* context, CodeToken* t, VariableStack* stack, int allowed,
                                 const char** pendingLabel, CodeToken** position) {
    int code = 0;
    *position = ExecuteStatements(context, t, stack, allowed | Done, &code, true, pendingLabel);
    return code == Done ? 0 : code;
}

// The branches of an if node once its condition is known, p standing after the condition
// (ExecuteIf from its then branch on).
[[gnu::always_inline]] inline int RunBranches(ScriptFunction* context, StatementNode* n, bool cond, CodeToken* p, VariableStack* stack, int allowed,
                const char** pendingLabel, CodeToken** position) {
    int code;
    if (cond) {
        code = RunSimpleNode<false>(context, &n->inner, p, stack, allowed, pendingLabel, &p);
        if (code != 0) {
            *position = p;
            return code & allowed;
        }
        if (*pendingLabel != nullptr) [[unlikely]] {
            // A label left to seek: the else branch is searched for it (ExecuteIf).
            if (CodeOf(p) == TokenCode::Else) {
                p = ExecuteStatements(context, NextToken(p), stack, allowed | Done, &code, true, pendingLabel);
                code &= allowed;
            }
            *position = p;
            return code;
        }
    } else {
        code = WalkOverInline(context, &n->inner, p, stack, allowed | Done, pendingLabel, &p);
        if (code != Done) {
            *position = p;
            return code & allowed;
        }
    }
    if (CodeOf(p) != TokenCode::Else) {
        *position = p;
        return 0;
    }
    if (n->elseToken != p) [[unlikely]] {
        n->elseToken = p;
        n->start = FollowNext(p, &n->startVisited);
    }
    LastVisitedToken = n->startVisited;
    if (cond)
        code = WalkOverKept(context, &n->otherwise, n->start, stack, allowed | Done, pendingLabel, position);
    else
        code = RunSimpleNode<false>(context, &n->otherwise, n->start, stack, allowed, pendingLabel, position);
    return code == Done ? 0 : code & allowed;
}

// A while node (ExecuteWhile, executing and seeking nothing).
[[gnu::noinline]] int RunWhile(ScriptFunction* context, StatementNode* n, VariableStack* stack, int allowed,
                               const char** pendingLabel, CodeToken** position) {
    if (StackExhausted()) ReportError(67);  // (a body of nodes nests their runs)
    int bodyAllowed = allowed | Continue | Break;
    for (;;) {
        CheckPendingSignal();  // every turn of a loop is a safe point
        CodeToken* p;
        int code;
        if (!NodeCondition(context, n, stack, &p)) {
            code = WalkOverKept(context, &n->inner, p, stack, bodyAllowed | Done, pendingLabel, position);
            return code == Done ? 0 : code & allowed;
        }
        CodeToken* body = p;
        code = RunLoopBody(context, &n->inner, body, stack, bodyAllowed, pendingLabel, &p);
        if (code == Break) {
            // One pass more, walked over: the condition (it ends where the body begins) and the body.
            CheckPendingSignal();
            code = WalkOverKept(context, &n->inner, body, stack, bodyAllowed | Done, pendingLabel, position);
            return code == Done ? 0 : code & allowed;
        }
        if (code != 0 && code != Continue) {
            *position = p;
            return code & allowed;
        }
        if (*pendingLabel != nullptr) [[unlikely]] {
            code = ContinueWhile(context, n->token, n->next, position, stack, allowed, pendingLabel);
            return code == Done ? 0 : code;
        }
    }
}

// One statement by its node.
[[gnu::always_inline]] inline int RunNodeInline(ScriptFunction* context, StatementNode* n, VariableStack* stack,
                                                int allowed, const char** pendingLabel, CodeToken** position) {
    switch (n->kind) {
    case NodeKind::Assignment:
        if (RunStatementPlan(context, stack, static_cast<const AssignmentPlan*>(n->plan), position)) [[likely]]
            return 0;
        *position = WalkExpressionStatement(context, n->token, stack, pendingLabel);
        return 0;
    case NodeKind::If: {
        // Branches hold statements of their own: an if nested in an if nests the runs of nodes.
        if (StackExhausted()) ReportError(67);
        CodeToken* p;
        bool cond = NodeCondition(context, n, stack, &p);
        return RunBranches(context, n, cond, p, stack, allowed, pendingLabel, position);
    }
    case NodeKind::Call: {
        CodeToken* t = n->token;
        if (StackExhausted()) ReportError(67);
        if (t->code == TokenCode::Call) ResolveCallToken(t);
        CallDroppingResult(context, stack, t);
        Visit(n->visited);
        *position = n->next;
        return 0;
    }
    case NodeKind::Expression:
        *position = WalkExpressionStatement(context, n->token, stack, pendingLabel);
        return 0;
    case NodeKind::Empty:
        Visit(n->visited);
        *position = n->next;
        return 0;
    case NodeKind::Block:
        return RunBlockNode(context, n, stack, allowed, pendingLabel, position);
    case NodeKind::While:
        return RunWhile(context, n, stack, allowed, pendingLabel, position);
    case NodeKind::Break:
    case NodeKind::Continue: {
        int kind = n->kind == NodeKind::Break ? Break : Continue;
        if (!(allowed & kind)) [[unlikely]]
            return RunGeneral(context, n->token, stack, allowed, pendingLabel, position);  // message 66
        Visit(n->visited);
        *position = n->next;
        return kind;
    }
    case NodeKind::Return: {
        CodeToken* at = n->token;
        int code;
        if (!TryPlannedReturn(context, &at, stack, allowed, true, &code))
            code = WalkReturnStatement(context, &at, stack, allowed);
        *position = at;
        return code;
    }
    case NodeKind::End:
        *position = n->token;
        return BlockEnd;
    case NodeKind::Keyword:
        return RunKeywordStatement(context, n->token, stack, allowed, pendingLabel, position);
    case NodeKind::General:
        break;
    }
    return RunGeneral(context, n->token, stack, allowed, pendingLabel, position);
}

// The statements from first on, in sequence mode (ExecuteStatements without Done): the
// completion code that ended them, *position where the walk stands then.
[[gnu::always_inline]] inline int RunSequenceInline(ScriptFunction* context, StatementNode** holder, CodeToken* first,
                                                    VariableStack* stack, int allowed, const char** pendingLabel,
                                                    CodeToken** position) {
    StatementNode* n = *holder;
    if (n == nullptr || n->token != first) [[unlikely]]
        n = NodeAt(holder, first);
    CodeToken* p = first;
    int code;
    while (n != nullptr) {
        code = RunNodeInline(context, n, stack, allowed, pendingLabel, &p);
        if (code != 0) {
            *position = p;
            return code;
        }
        // What a statement leaves the walk to do (a label to seek, values on the stack) is the
        // general walk's from here on.
        if (*pendingLabel != nullptr || stack->count != 0) [[unlikely]]
            break;
        StatementNode* next = n->following;
        if (next == nullptr || next->token != p) [[unlikely]]
            next = NodeAt(&n->following, p);
        n = next;
    }
    code = 0;
    *position = ExecuteStatements(context, p, stack, allowed, &code, true, pendingLabel);
    return code;
}

[[gnu::noinline]] int RunSequence(ScriptFunction* context, StatementNode** holder, CodeToken* first,
                                  VariableStack* stack, int allowed, const char** pendingLabel,
                                  CodeToken** position) {
    return RunSequenceInline(context, holder, first, stack, allowed, pendingLabel, position);
}

}  // namespace

StatementNode* NodeAt(StatementNode** holder, CodeToken* t) {
    StatementNode* n = *holder;
    if (n != nullptr) return n->token == t ? n : nullptr;  // the tokens alone decide where a statement begins
    n = NewNode(t);
    *holder = n;
    return n;
}

int RunNode(ScriptFunction* context, StatementNode* node, VariableStack* stack, int allowed,
            const char** pendingLabel, CodeToken** position) {
    return RunNodeInline(context, node, stack, allowed, pendingLabel, position);
}

CodeToken* RunBodyNodes(ScriptFunction* context, CodeToken* start, VariableStack* stack, int* completion,
                        const char** pendingLabel) {
    if (StackExhausted()) ReportError(67);  // as ExecuteStatements checks it
    CodeToken* position;
    int code = RunSequenceInline(context, reinterpret_cast<StatementNode**>(&context->body->value.pointer), start,
                                       stack, Return | Goto | BlockEnd, pendingLabel, &position);
    if (completion != nullptr) *completion = code;
    return position;
}

int RunBlockNode(ScriptFunction* context, StatementNode* node, VariableStack* stack, int allowed,
                 const char** pendingLabel, CodeToken** position) {
    // As ExecuteStatements runs a block: the statements after its "{", then past its "}".
    LastVisitedToken = node->startVisited;
    if (StackExhausted()) ReportError(67);
    CodeToken* p;
    int code = RunSequenceInline(context, reinterpret_cast<StatementNode**>(&node->token->value.pointer),
                                       node->start, stack, allowed, pendingLabel, &p);
    Visit(node->visited);
    *position = node->next;
    return code == BlockEnd ? 0 : code;
}

int RunRestOfBlock(ScriptFunction* context, StatementNode* node, StatementNode** holder, CodeToken* p,
                   VariableStack* stack, int allowed, const char** pendingLabel, CodeToken** position) {
    int code = RunSequenceInline(context, holder, p, stack, allowed, pendingLabel, &p);
    Visit(node->visited);
    *position = node->next;
    return code == BlockEnd ? 0 : code;
}

bool TryPlannedBlock(ScriptFunction* context, CodeToken* open, VariableStack* stack, int allowed,
                     const char** pendingLabel, int* code, CodeToken** position) {
    if constexpr (!ShortcutsEnabled) return false;
    if (*pendingLabel != nullptr || stack->count != 0) return false;
    CodeToken* first = NextToken(open);
    if (StackExhausted()) ReportError(67);
    CodeToken* p;
    *code = RunSequence(context, reinterpret_cast<StatementNode**>(&open->value.pointer), first, stack, allowed,
                        pendingLabel, &p);
    *position = NextToken(open->link);
    return true;
}
