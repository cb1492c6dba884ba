# The bridge between a desktop and a page, which the meeting point starts:
# ENet on one UDP port, the game's messages passed on unread.
add_library(bkt_bridge STATIC src/bridge/bridge_frames.cpp src/bridge/bridge_enet.cpp)
target_link_libraries(bkt_bridge PUBLIC bkt_net)
add_executable(boundarium-bridge src/bridge/bridge_main.cpp)
target_link_libraries(boundarium-bridge PRIVATE bkt_bridge)
