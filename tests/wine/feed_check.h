// DvFeed in Wine's own filter graph: its two streams connected to Wine's null renderers, the
// graph run, a run of frames and sound blocks delivered through IDvFeedDeliver, and the graph
// reporting completion once both streams ended at the frame limit.
#pragma once

int CheckFeedInWineGraph(int frames);
