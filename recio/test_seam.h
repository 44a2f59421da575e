// Test support of the record layer: the ways back to the start state of a
// run, which tests that run several statements in one process call one by
// one, are part of the layer's own headers (a batch worker resets them all
// between runs with ResetForNextRun). Product code never includes this
// header.
#pragma once

#include "recio/connect.h"
#include "recio/console.h"
#include "recio/input.h"
#include "recio/output.h"
