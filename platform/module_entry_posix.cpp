// A shared object needs no entry point of its own: the C run-time does its own set-up and
// clean-up, and there are no thread notifications to turn off.
