// Linked with one engine library whole: every symbol it needs must come from below.
int main() { return 0; }
