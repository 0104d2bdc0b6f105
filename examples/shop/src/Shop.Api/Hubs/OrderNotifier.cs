using Microsoft.AspNetCore.SignalR;

namespace Shop.Api.Hubs
{
    // Pushes order events to the clients of the chat hub's order rooms from outside the hub.
    public class OrderNotifier
    {
        private readonly IHubContext<ChatHub, IChatClient> _hub;

        public OrderNotifier(IHubContext<ChatHub, IChatClient> hub)
        {
            _hub = hub;
        }

        public Task OrderShipped(Guid orderId) =>
            _hub.Clients.Group($"order-{orderId}").ReceiveMessage("shop", "Your order has shipped.");
    }
}
