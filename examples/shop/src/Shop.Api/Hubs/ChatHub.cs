using Microsoft.AspNetCore.SignalR;

namespace Shop.Api.Hubs
{
    public class ChatHub : Hub<IChatClient>
    {
        public async Task SendMessage(string user, string message)
        {
            if (string.IsNullOrWhiteSpace(message))
            {
                return;
            }

            await Clients.All.ReceiveMessage(user, message.Trim());
        }

        public async Task JoinOrderRoom(Guid orderId)
        {
            await Groups.AddToGroupAsync(Context.ConnectionId, $"order-{orderId}");
            await Clients.Group($"order-{orderId}").UserJoined(Context.UserIdentifier ?? "anonymous");
        }
    }
}
