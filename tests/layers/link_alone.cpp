// Linked with one layer whole and the layers below it: the link fails if
// the layer calls into a layer above it.
int main() { return 0; }
