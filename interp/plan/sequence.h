// interp/plan/sequence.h — statement nodes: what the statements of a block or of a function body
// are, learned as they first run and kept, so that running them again takes no walk of their
// tokens to find what they are, where they end or what follows them. Private to interp/.
//
// A node stands for one statement: an assignment or call with its plan, another expression
// statement, ";", a block (its first node), if and while (their condition plans and the nodes of
// their branches and bodies), break, continue, return, for, do and switch (run by their own
// walkers, which run their bodies and matched cases through nodes in turn), and any other
// statement, which the general walk runs. The nodes of a sequence are linked in order as they
// are met; where one ends is what its run returned, and the next node is taken only when it
// begins there. A statement that is not run but walked over
// (an untaken branch, the last pass of a loop) keeps where that walk ends and what it visited.
//
// Nodes run only where the general walk would execute (no label sought) with an empty stack;
// they compute with the same plans and, wherever a plan declines, run the statement by the
// general walk. docs/architecture.md tells the whole road.
#pragma once
#include "base/messages.h"
#include "base/stackcheck.h"
#include "interp/plan/plan.h"

enum class NodeKind : uint8_t {
    End,         // "}" or the end of the code: the sequence ends (BlockEnd)
    Assignment,  // an assignment statement with a plan (AssignmentStatement's forms)
    Call,        // "f(...);": called, its result dropped
    Expression,  // any other expression statement: the general walk of it
    Empty,       // ";"
    Block,       // "{ ... }": its statements' nodes
    If,          // "if (condition) statement [else statement]"
    While,       // "while (condition) statement"
    Break,
    Continue,
    Return,
    Keyword,     // for, do, switch: their own walkers run them
    General,     // anything else (goto, a label, ...): ExecuteStatements runs it
};

// The walk over a statement in skip mode, kept from its first walk: the tokens alone decide it.
struct WalkOver {
    CodeToken* next;           // where the walk ends
    const CodeToken* visited;  // LastVisitedToken there
    int32_t allowed;           // the completions it was walked with (-1: never walked)
    int32_t code;              // its completion code
};

struct StatementNode {
    NodeKind kind;
    CodeToken* token;            // the statement's first token
    StatementNode* following;    // the node of the statement after it (null until met)
    CodeToken* next;             // Empty, Call, Block, Break, Continue: the token after the statement;
                                 // If, While: the token after the keyword
    const CodeToken* visited;    //   and LastVisitedToken there
    const void* plan;            // Assignment: its AssignmentPlan; If, While: the ConditionPlan
    const CodeToken* planVisited;  // If, While: LastVisitedToken once the plan computed the condition
    StatementNode* inner;        // If: the then branch; While: the body
    StatementNode* otherwise;    // If: the else branch (null until met)
    CodeToken* start;            // Block: its first statement; If: the else branch, when there is one
    const CodeToken* startVisited;  //   and LastVisitedToken there
    CodeToken* elseToken;        // If: the "else"
    WalkOver over;               // the walk over the statement
};

// The node of the statement at t kept in *holder, made when there is none yet; null when the node
// kept there stands for another token (never seen: the tokens alone decide where statements
// begin), and the general walk then runs the statement.
StatementNode* NodeAt(StatementNode** holder, CodeToken* t);

// Run one statement by its node, as ExecuteStatements runs one with allowed | Done (executing,
// no label sought; allowed without Done): the completion code, 0 for a statement that finished
// (Done), *position where the walk stands after it.
int RunNode(ScriptFunction* context, StatementNode* node, VariableStack* stack, int allowed,
            const char** pendingLabel, CodeToken** position);

// The statement at t, run by its node kept in *holder (executing, no label sought, empty stack):
// as RunNode.
inline int RunKeptNode(ScriptFunction* context, StatementNode** holder, CodeToken* t, VariableStack* stack,
                       int allowed, const char** pendingLabel, CodeToken** position) {
    StatementNode* node = *holder;
    if (node == nullptr || node->token != t) [[unlikely]] {
        node = NodeAt(holder, t);
        if (node == nullptr) {
            int code = 0;
            *position = ExecuteStatements(context, t, stack, allowed | Completion::Done, &code, true, pendingLabel);
            return code == Completion::Done ? 0 : code;
        }
    }
    return RunNode(context, node, stack, allowed, pendingLabel, position);
}

// RunKeptNode with the commonest statements inline: an assignment by its plan, and with Empty
// ";" (where it is common: a for loop's initialisation; an if's branch takes only the first).
template <bool Empty = true>
[[gnu::always_inline]] inline int RunSimpleNode(ScriptFunction* context, StatementNode** holder, CodeToken* t,
                                                VariableStack* stack, int allowed, const char** pendingLabel,
                                                CodeToken** position) {
    const StatementNode* node = *holder;
    if (node != nullptr && node->token == t) [[likely]] {
        if (node->kind == NodeKind::Assignment &&
            RunAssignment(context, static_cast<const AssignmentPlan*>(node->plan), position)) [[likely]]
            return 0;
        if (Empty && node->kind == NodeKind::Empty) {
            if (node->visited != nullptr) LastVisitedToken = node->visited;
            *position = node->next;
            return 0;
        }
    }
    return RunKeptNode(context, holder, t, stack, allowed, pendingLabel, position);
}

// The statement at t walked over (skip mode, allowed with Done) as the node kept in *holder walks
// it: its completion code, *position where the walk ends. The walk is made the first time (and
// whenever allowed differs), and kept.
int WalkOverKept(ScriptFunction* context, StatementNode** holder, CodeToken* t, VariableStack* stack, int allowed,
                 const char** pendingLabel, CodeToken** position);

// A block node run (the statements inside, the walk then past its "}"), as RunNode runs it.
int RunBlockNode(ScriptFunction* context, StatementNode* node, VariableStack* stack, int allowed,
                 const char** pendingLabel, CodeToken** position);
// The same from the statement at p inside it on, its node kept in *holder (the walk of the
// statements before it done).
int RunRestOfBlock(ScriptFunction* context, StatementNode* node, StatementNode** holder, CodeToken* p,
                   VariableStack* stack, int allowed, const char** pendingLabel, CodeToken** position);

// The body of a loop by its node kept in *holder, as RunKeptNode runs it, the commonest kinds
// inline: an assignment, ";", break, a block.
[[gnu::always_inline]] inline int RunLoopBody(ScriptFunction* context, StatementNode** holder, CodeToken* body,
                                              VariableStack* stack, int allowed, const char** pendingLabel,
                                              CodeToken** after) {
    StatementNode* node = *holder;
    if (node != nullptr && node->token == body) [[likely]] {
        switch (node->kind) {
        case NodeKind::Assignment:
            if (RunStatementPlan(context, stack, static_cast<const AssignmentPlan*>(node->plan), after)) [[likely]]
                return 0;
            break;
        case NodeKind::Empty:
            if (node->visited != nullptr) LastVisitedToken = node->visited;
            *after = node->next;
            return 0;
        case NodeKind::Break:
            if ((allowed & Completion::Break) == 0) break;  // message 66, from the general walk
            if (node->visited != nullptr) LastVisitedToken = node->visited;
            *after = node->next;
            return Completion::Break;
        case NodeKind::Block: {
            // Its assignments in turn here, while they are such; the rest by its nodes.
            LastVisitedToken = node->startVisited;
            if (StackExhausted()) ReportError(67);
            StatementNode** at = reinterpret_cast<StatementNode**>(&node->token->value.pointer);
            CodeToken* p = node->start;
            for (StatementNode* s = *at; s != nullptr && s->token == p; at = &s->following, s = *at) {
                if (s->kind == NodeKind::End) {
                    if (node->visited != nullptr) LastVisitedToken = node->visited;
                    *after = node->next;
                    return 0;
                }
                if (s->kind != NodeKind::Assignment ||
                    !RunStatementPlan(context, stack, static_cast<const AssignmentPlan*>(s->plan), &p))
                    break;
            }
            return RunRestOfBlock(context, node, at, p, stack, allowed, pendingLabel, after);
        }
        default:
            break;
        }
    }
    return RunKeptNode(context, holder, body, stack, allowed, pendingLabel, after);
}

// Stands in for ExecuteBody (executing, no label sought, an empty stack): the body's statements
// from start on, by their nodes. The same arguments, so that ExecuteBody hands over without a
// frame of its own.
CodeToken* RunBodyNodes(ScriptFunction* context, CodeToken* start, VariableStack* stack, int* completion,
                        const char** pendingLabel);

// Stands in for ExecuteStatements on a block at its "{" (executing, no label sought, empty
// stack): the completion of the statements inside (BlockEnd when they finished), *position past
// the block as the walk leaves it. False when it cannot.
bool TryPlannedBlock(ScriptFunction* context, CodeToken* open, VariableStack* stack, int allowed,
                     const char** pendingLabel, int* code, CodeToken** position);

// A plan holding the node of a loop's body, kept on the loop's keyword (do).
struct LoopPlan {
    PlanHeader header;
    StatementNode* body;
};
inline StatementNode** LoopBodyHolder(CodeToken* keyword) {
    auto* plan = const_cast<LoopPlan*>(KeptPlan<LoopPlan>(keyword, PlanKind::Loop));
    if (plan == nullptr) plan = NewPlan<LoopPlan>(keyword, PlanKind::Loop);
    return &plan->body;
}

// The parts of the general walk that nodes use (statements.cpp): an expression statement's walk
// (executing), the walk of the return statement at *at (executing), and a while loop that goes
// on after a pass that left a label to seek (with the loop's own seeking flag clear).
CodeToken* WalkExpressionStatement(ScriptFunction* context, CodeToken* position, VariableStack* stack,
                                   const char** pendingLabel);
int WalkReturnStatement(ScriptFunction* context, CodeToken** at, VariableStack* stack, int allowed);
// The for, do or switch statement at its keyword run by its walker as ExecuteStatements runs it
// (executing, allowed without Done): as RunNode.
int RunKeywordStatement(ScriptFunction* context, CodeToken* keyword, VariableStack* stack, int allowed,
                        const char** pendingLabel, CodeToken** position);
int ContinueWhile(ScriptFunction* context, CodeToken* keyword, CodeToken* condition, CodeToken** position,
                  VariableStack* stack, int allowed, const char** pendingLabel);

// The end of a return's walk once its expression has been evaluated (ok, hasValue) to
// position: the value, if any, becomes the result when the return runs; the completion code
// (statements.cpp).
int FinishReturn(VariableStack* stack, CodeToken** at, CodeToken* position, bool ok, int hasValue, int allowed,
                 bool live);

// Stands in for ExecuteReturn's general walk: "return;" and "return x;" walked over without
// placeholders, "return integer-expression;" executed by its plan (the value becomes the
// result directly), and "return chain;" (calls inside the value) by its chain, which finishes
// the return with the general walk once it has made a call and a value is no number. *at is
// then past the statement, *code its completion. False, with nothing visited or changed,
// otherwise.
[[gnu::always_inline]] inline bool TryPlannedReturn(ScriptFunction* context, CodeToken** at, VariableStack* stack, int allowed, bool live,
                      int* code) {
    if constexpr (!ShortcutsEnabled) return false;
    if (!live) {
        CodeToken* position = PeekNext(*at);
        int32_t c = CodeOf(position);
        if (c == TokenCode::Semicolon) {
            NextToken(*at);
            *at = NextToken(position);
            *code = allowed & Completion::Done;
            return true;
        }
        if ((c == TokenCode::Value || c == TokenCode::LocalSlot) && CodeOf(PeekNext(position)) == TokenCode::Semicolon) {
            NextToken(*at);
            *at = NextToken(NextToken(position));
            *code = allowed & Completion::Done;
            return true;
        }
        return false;
    }
    if (stack->count != 0) return false;
    const auto* plan = KeptPlan<ReturnPlan>(*at, PlanKind::Return);
    if (plan == nullptr) plan = ReturnPlanAt(*at);
    Number value;
    if (plan->value == nullptr) {
        if (plan->chain == nullptr) return false;
        // "return chain;", the chain's frame being the return's own walk.
        ChainFrame frame = {stack, nullptr, nullptr, nullptr, nullptr, true, true};
        CodeToken* position;
        bool ok;
        int hasValue;
        ChainOutcome outcome;
        if (CodeToken* call = plan->chain->lone) {
            // A call alone, the commonest chain: RunChain's first step.
            outcome = CallForNumber(context, stack, call, &value) ? ChainOutcome::Value : ChainOutcome::Result;
        } else {
            outcome = RunChain(context, frame, plan->chain, &value, &position, &ok, &hasValue);
        }
        switch (outcome) {
        case ChainOutcome::Declined:
            return false;
        case ChainOutcome::Result:
            // "return f(...);": the result (or the placeholder for none) is the return's value.
            LastVisitedToken = plan->visited;
            *code = FinishReturn(stack, at, plan->position, true, 1, allowed, true);
            return true;
        case ChainOutcome::Resumed:
            *code = FinishReturn(stack, at, position, ok, hasValue, allowed, true);
            return true;
        case ChainOutcome::Value:
            break;
        }
    } else if (!RunReturnPlan(context, plan->value, &value)) {
        // "return local;" of a structure: the local dies as the activation ends, so it becomes the
        // result itself instead of a copy of each member (the same where the copy is whole).
        Variable* v = plan->local >= 0 ? context->locals[plan->local] : nullptr;
        if (v == nullptr || v->isElement || v->block->dimensions != 0 || v->block->type != TypeCode::Struct ||
            v->block->refCount != 1 || !AssignCopiesWhole(v->block->inlineElement.members))
            return false;
        context->locals[plan->local] = nullptr;
        SetWholeResult(v);
        LastVisitedToken = plan->visited;
        *at = plan->position;
        *code = Completion::Return;
        return true;
    }
    SetNumberResult(value);
    LastVisitedToken = plan->visited;
    *at = plan->position;
    *code = Completion::Return;
    return true;
}

